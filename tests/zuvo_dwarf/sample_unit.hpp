#pragma once
// A compilation unit holding one entry of every kind the editor makes, laid over the functions
// and variables of a program at the addresses the caller gives.
#include <cstdint>
#include <string>

#include "zuvo/dwarf/editor.hpp"

namespace zbtest::dwarf {

struct SampleLayout {
  uint64_t add_numbers = 0x1000, add_numbers_end = 0x1040;
  uint64_t scale = 0x1040, scale_end = 0x1090;  // exported as two ranges, the later one first
  uint64_t entry = 0x10a0, entry_end = 0x10c0;
  uint64_t counters = 0x2000, total = 0x2010;
};

// Registers of the host's register names for the architecture, as the parameters get them.
struct SampleRegisters {
  std::string first;   // a full register
  std::string second;  // a sub-register, located as the register holding it
};

SampleRegisters sample_registers(ZUVO::dwarf::Editor::ARCH arch);

// Fills a new unit of `editor` with the sample.
void build_sample_unit(ZUVO::dwarf::Editor& editor, const SampleLayout& layout);

inline constexpr const char* kSampleProducer = "BinaryNinja ABI 187 with ZUVO: 0.1.0.0";
// Stack variables of add_numbers, by their offset from the entry stack pointer: "tmp" a local below
// it, "spilled" an argument above it.
inline constexpr int64_t kSampleLocalOffset = -16;
inline constexpr int64_t kSampleArgumentOffset = 16;

}  // namespace zbtest::dwarf
