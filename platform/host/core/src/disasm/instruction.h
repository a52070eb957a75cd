#pragma once
// One decoded instruction: its text and what it does to the flow of control.
#include <cstdint>
#include <optional>
#include <string>

namespace bncore {

enum class Flow {
  Normal,           // falls through
  Call,             // falls through after the callee returns
  Branch,           // conditional direct branch: falls through or goes to the target
  Jump,             // unconditional direct jump
  IndirectJump,     // unconditional jump through a register or memory
  Return,           // leaves the function
  ConditionalExit,  // a conditional return or indirect jump: ends the block, falls through
  Stop,             // traps or halts: no successor
};

struct Instruction {
  uint64_t address = 0;
  uint32_t length = 0;
  std::string mnemonic;
  std::string operands;
  Flow flow = Flow::Normal;
  std::optional<uint64_t> target;  // the direct destination of a branch, jump or call
  // For a Thumb IT instruction: how many following instructions it makes conditional.
  uint8_t it_count = 0;

  // The block ends after this instruction.
  bool ends_block() const { return flow != Flow::Normal && flow != Flow::Call; }
  bool falls_through() const {
    return flow == Flow::Normal || flow == Flow::Call || flow == Flow::Branch ||
           flow == Flow::ConditionalExit;
  }
};

}  // namespace bncore
