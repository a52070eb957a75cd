#pragma once
// What llvm-readobj says about a shared object: its dynamic relocations (expanded), dynamic
// symbols and sections, with the file's bytes for the implicit addends.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace analysis_elf_test {

struct OracleRelocation {
  uint64_t offset = 0;
  std::string type;    // "R_AARCH64_RELATIVE"
  std::string symbol;  // empty for "-"
  std::optional<int64_t> addend;
  std::string section;  // ".rela.dyn", ".rel.dyn", ".relr.dyn", ...
};

struct OracleSection {
  uint64_t address = 0, offset = 0, size = 0, entry_size = 0;
};

struct OracleSegment {  // a PT_LOAD program header
  uint64_t address = 0, offset = 0, file_size = 0, memory_size = 0;
  uint32_t flags = 0;  // PF_R 4, PF_W 2, PF_X 1
};

// What a relocated slot points at, as the analysis tells pointers apart.
enum class TargetKind { Code, CString, Other };

struct ElfFacts {
  size_t address_size = 8;
  std::vector<OracleRelocation> relocations;
  std::map<std::string, uint64_t> defined_symbols;  // dynamic symbols with a section
  std::map<uint64_t, std::string> object_symbols;   // dynamic data symbols ("Object") by value
  std::map<std::string, OracleSection> sections;
  std::vector<OracleSegment> segments;
  std::vector<uint8_t> bytes;

  // The address-sized word the file holds at `address` (through the section that maps it).
  uint64_t file_word(uint64_t address) const;
  // The value the dynamic linker puts in the slot of `r` at the link address; empty for an
  // undefined symbol.
  std::optional<uint64_t> relocated_value(const OracleRelocation& r) const;
  // Whether `r` comes from an Android packed or a RELR table.
  static bool from_packed_or_relr(const OracleRelocation& r);
  // Whether the slot of `r` counts as relocated already: a table with explicit addends whose slot
  // is not zero in the file.
  bool left_as_processed(const OracleRelocation& r) const;

  // Code: in a read-and-execute segment, without a data symbol there. CString: in a read-only
  // segment, at least four printable characters before a zero byte of the file.
  TargetKind target_kind(uint64_t target) const;
  // Number of printable characters before the zero byte at `target`; 0 when there is none in the
  // segment's file bytes or a character is not printable.
  size_t c_string_length(uint64_t target) const;
  // The type text the analysis gives a slot pointing at a target of `kind`.
  static std::string slot_type(TargetKind kind);
};

ElfFacts read_facts(const std::string& path);
// Only the sections and the bytes (for files whose relocation tables the oracle cannot list).
ElfFacts read_layout(const std::string& path);

}  // namespace analysis_elf_test
