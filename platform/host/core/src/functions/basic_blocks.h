#pragma once
// Basic blocks by recursive descent: instructions are followed from the start through fall-through
// edges and direct branch targets. Conditional branches split blocks, calls fall through, returns
// and jumps end them; indirect jumps end a block without successors.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "disasm/decoder.h"

namespace bncore {

struct BlockRange {
  uint64_t start = 0;
  uint64_t end = 0;  // first address after the block's last instruction
  bool operator==(const BlockRange&) const = default;
};

struct DescentInput {
  uint64_t start = 0;
  // Copies up to `len` code bytes at `address` into `dest`; returns how many it copied (0 when
  // the address holds no code).
  std::function<size_t(uint64_t address, uint8_t* dest, size_t len)> read_code;
  // Addresses where other functions start: a branch there is a tail call and is not followed.
  std::function<bool(uint64_t address)> is_other_function;
  // Decoding stops after this many instructions (a bound for huge or hostile code).
  size_t max_instructions = size_t{1} << 18;
};

// The blocks reached from `input.start`, ordered by start address. Empty when nothing decodes
// there. Blocks of overlapping code may overlap.
std::vector<BlockRange> find_basic_blocks(const Decoder& decoder, const DescentInput& input);

}  // namespace bncore
