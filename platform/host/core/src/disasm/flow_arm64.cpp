#include "disasm/flow.h"

namespace bncore::flow {

namespace {

// The branch destination is the last immediate operand (B, B.cond, CBZ, TBZ, BL).
std::optional<uint64_t> last_immediate(const cs_insn& insn) {
  const cs_arm64& a = insn.detail->arm64;
  for (int i = a.op_count - 1; i >= 0; --i)
    if (a.operands[i].type == ARM64_OP_IMM) return static_cast<uint64_t>(a.operands[i].imm);
  return std::nullopt;
}

}  // namespace

void classify_arm64(const cs_insn& insn, Instruction& out) {
  const cs_arm64& a = insn.detail->arm64;
  switch (insn.id) {
    case ARM64_INS_RET:
    case ARM64_INS_ERET:
      out.flow = Flow::Return;
      return;
    case ARM64_INS_BR:
      out.flow = Flow::IndirectJump;
      return;
    case ARM64_INS_B: {
      out.target = last_immediate(insn);
      const bool always = a.cc == ARM64_CC_INVALID || a.cc == ARM64_CC_AL || a.cc == ARM64_CC_NV;
      if (!out.target)
        out.flow = always ? Flow::IndirectJump : Flow::ConditionalExit;
      else
        out.flow = always ? Flow::Jump : Flow::Branch;
      return;
    }
    case ARM64_INS_CBZ:
    case ARM64_INS_CBNZ:
    case ARM64_INS_TBZ:
    case ARM64_INS_TBNZ:
      out.target = last_immediate(insn);
      out.flow = out.target ? Flow::Branch : Flow::ConditionalExit;
      return;
    case ARM64_INS_BL:
      out.flow = Flow::Call;
      out.target = last_immediate(insn);
      return;
    case ARM64_INS_BLR:
      out.flow = Flow::Call;
      return;
    case ARM64_INS_BRK:
    case ARM64_INS_HLT:
      out.flow = Flow::Stop;
      return;
    default:
      break;
  }
}

}  // namespace bncore::flow
