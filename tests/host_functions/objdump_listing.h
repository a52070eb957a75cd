#pragma once
// The outside oracle: llvm-objdump's disassembly of a file, parsed, and the basic blocks that
// follow from it.
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "commands.h"

namespace fntest {

struct ObjdumpInsn {
  uint64_t address = 0;
  size_t length = 0;
  std::string mnemonic;
  std::string operands;
  std::optional<uint64_t> target;  // the "0x... <sym+off>" destination objdump prints
};

struct ObjdumpFunction {
  std::string name;
  uint64_t start = 0;
  std::vector<ObjdumpInsn> insns;
};

using zbtest::run_command;

// The functions of the file's .text, as llvm-objdump -d lists them.
std::vector<ObjdumpFunction> objdump_functions(const std::string& path);
// The address of a section, from llvm-objdump -h.
std::optional<uint64_t> section_address(const std::string& path, const std::string& section);

enum class IsaFamily { X86, AArch64, Arm };

struct Block {
  uint64_t start = 0;
  uint64_t end = 0;
  auto operator<=>(const Block&) const = default;
};
void PrintTo(const Block& b, std::ostream* os);

// Blocks by recursive descent over objdump's instructions of `f`: conditional branches split,
// calls fall through, returns and jumps end a block; jumps to another function start are tail calls.
std::vector<Block> expected_blocks(const ObjdumpFunction& f, IsaFamily isa, const std::set<uint64_t>& function_starts);

}  // namespace fntest
