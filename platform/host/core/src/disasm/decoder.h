#pragma once
// Instruction decoding with Capstone. A decoder owns one Capstone handle and is used by one
// thread at a time; create one per analysis pass.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "disasm/instruction.h"
#include "disasm/isa.h"

namespace bncore {

class Decoder {
public:
  // A decoder for `isa`, or null when Capstone cannot provide one.
  static std::unique_ptr<Decoder> create(Isa isa);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  Isa isa() const { return isa_; }
  // Decodes the instruction at `address` from `bytes` (at most `len` of them are looked at).
  // `in_it_block`: a Thumb instruction covered by a preceding IT instruction (it is conditional).
  std::optional<Instruction> decode(uint64_t address, const uint8_t* bytes, size_t len,
                                    bool in_it_block = false) const;

private:
  Decoder(Isa isa, size_t handle, void* insn) : isa_(isa), handle_(handle), insn_(insn) {}

  Isa isa_;
  size_t handle_;  // csh
  void* insn_;     // cs_insn scratch for cs_disasm_iter
};

}  // namespace bncore
