#include "disasm/flow.h"

namespace bncore::flow {

namespace {

std::optional<uint64_t> last_immediate(const cs_ppc& p) {
  for (int i = p.op_count - 1; i >= 0; --i)
    if (p.operands[i].type == PPC_OP_IMM) return static_cast<uint64_t>(p.operands[i].imm);
  return std::nullopt;
}

}  // namespace

void classify_ppc(const cs_insn& insn, Instruction& out) {
  const cs_ppc& p = insn.detail->ppc;
  const bool conditional = p.bc != PPC_BC_INVALID;
  switch (insn.id) {
    case PPC_INS_B:
    case PPC_INS_BA:
      out.target = last_immediate(p);
      out.flow = conditional ? Flow::Branch : Flow::Jump;
      if (!out.target) out.flow = conditional ? Flow::ConditionalExit : Flow::IndirectJump;
      return;
    case PPC_INS_BL:
    case PPC_INS_BLA:
    case PPC_INS_BCTRL:
    case PPC_INS_BLRL:
      out.flow = Flow::Call;
      if (insn.id == PPC_INS_BL || insn.id == PPC_INS_BLA) out.target = last_immediate(p);
      return;
    case PPC_INS_BLR:
      out.flow = conditional ? Flow::ConditionalExit : Flow::Return;
      return;
    case PPC_INS_BCTR:
      out.flow = conditional ? Flow::ConditionalExit : Flow::IndirectJump;
      return;
    case PPC_INS_TRAP:
      out.flow = Flow::Stop;
      return;
    default:
      break;
  }
  if (in_group(insn, CS_GRP_CALL)) {
    out.flow = Flow::Call;
    out.target = last_immediate(p);
  } else if (in_group(insn, CS_GRP_JUMP)) {
    // bc, bdnz and the other decrement-and-branch forms.
    out.target = last_immediate(p);
    out.flow = out.target ? Flow::Branch : Flow::ConditionalExit;
  }
}

}  // namespace bncore::flow
