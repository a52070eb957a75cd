#include "disasm/flow.h"

namespace bncore::flow {

namespace {

std::optional<uint64_t> immediate_target(const cs_insn& insn) {
  const cs_x86& x = insn.detail->x86;
  if (x.op_count >= 1 && x.operands[0].type == X86_OP_IMM)
    return static_cast<uint64_t>(x.operands[0].imm);
  return std::nullopt;
}

}  // namespace

void classify_x86(const cs_insn& insn, Instruction& out) {
  switch (insn.id) {
    case X86_INS_RET:
    case X86_INS_RETF:
    case X86_INS_RETFQ:
    case X86_INS_IRET:
    case X86_INS_IRETD:
    case X86_INS_IRETQ:
      out.flow = Flow::Return;
      return;
    case X86_INS_HLT:
    case X86_INS_UD2:
      out.flow = Flow::Stop;
      return;
    case X86_INS_JMP:
    case X86_INS_LJMP:
      out.target = immediate_target(insn);
      out.flow = out.target ? Flow::Jump : Flow::IndirectJump;
      return;
    default:
      break;
  }
  if (in_group(insn, CS_GRP_CALL)) {
    out.flow = Flow::Call;
    out.target = immediate_target(insn);
  } else if (in_group(insn, CS_GRP_JUMP)) {
    // Jcc, JCXZ, LOOP and friends: all conditional and direct.
    out.target = immediate_target(insn);
    out.flow = out.target ? Flow::Branch : Flow::ConditionalExit;
  }
}

}  // namespace bncore::flow
