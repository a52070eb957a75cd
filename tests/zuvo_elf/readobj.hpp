#pragma once
// The outside oracle: llvm-readobj run on a file, its LLVM-style output parsed into plain values.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuvo_elf_test {

// Runs llvm-readobj with `options` on `path` and returns its standard output.
std::string run_readobj(const std::string& options, const std::string& path);

struct OracleRelocation {
  uint64_t offset = 0;
  std::string type;              // "R_AARCH64_RELATIVE"
  std::string symbol;            // "" when "-"; version suffix ("@GLIBC_2.2.5") removed
  std::optional<int64_t> addend;  // printed only for entries that carry one
  uint32_t section = 0;          // index of the section the entry was listed under
};
std::vector<OracleRelocation> oracle_relocations(const std::string& path);

struct OracleSection {
  uint32_t index = 0;
  std::string name;
  uint32_t type = 0;
  uint64_t address = 0, offset = 0, size = 0;
};
std::vector<OracleSection> oracle_sections(const std::string& path);

struct OracleSegment {
  uint64_t type = 0, offset = 0, vaddr = 0, paddr = 0, filesz = 0, memsz = 0, align = 0;
  uint32_t flags = 0;
};
std::vector<OracleSegment> oracle_segments(const std::string& path);

struct OracleDynamic {
  uint64_t tag = 0;
  std::string value;  // the printed value column
};
std::vector<OracleDynamic> oracle_dynamic(const std::string& path);

struct OracleSymbol {
  std::string name;  // version suffix removed
  uint64_t value = 0, size = 0;
  uint8_t binding = 0, type = 0;
  uint16_t section = 0;  // the raw index printed in parentheses
};
std::vector<OracleSymbol> oracle_symbols(const std::string& path, bool dynamic);

struct OracleHeader {
  uint8_t klass = 0, data = 0;
  uint16_t type = 0, machine = 0;
  uint64_t entry = 0;
  uint64_t phnum = 0, shnum = 0;
};
OracleHeader oracle_header(const std::string& path);

// The lowest PT_LOAD address rounded down to its alignment: the image base files are moved from.
uint64_t oracle_image_base(const std::vector<OracleSegment>& segments);

}  // namespace zuvo_elf_test
