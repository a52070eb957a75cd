#include "disasm/flow.h"

#include <algorithm>

namespace bncore::flow {

namespace {

std::optional<uint64_t> last_immediate(const cs_arm& a) {
  for (int i = a.op_count - 1; i >= 0; --i)
    if (a.operands[i].type == ARM_OP_IMM) return static_cast<uint64_t>(static_cast<uint32_t>(a.operands[i].imm));
  return std::nullopt;
}

bool has_register_operand(const cs_arm& a, int reg) {
  for (uint8_t i = 0; i < a.op_count; ++i)
    if (a.operands[i].type == ARM_OP_REG && a.operands[i].reg == reg) return true;
  return false;
}

bool writes_pc(csh handle, const cs_insn& insn) {
  cs_regs read{}, written{};
  uint8_t read_count = 0, write_count = 0;
  if (cs_regs_access(handle, &insn, read, &read_count, written, &write_count) != CS_ERR_OK) return false;
  return std::find(written, written + write_count, static_cast<uint16_t>(ARM_REG_PC)) != written + write_count;
}

}  // namespace

void classify_arm(csh handle, const cs_insn& insn, bool in_it_block, Instruction& out) {
  const cs_arm& a = insn.detail->arm;
  const bool conditional = in_it_block || (a.cc != ARM_CC_AL && a.cc != ARM_CC_INVALID);
  // An instruction that may or may not leave: the block ends, control may fall through.
  auto leave = [&](Flow unconditional) { out.flow = conditional ? Flow::ConditionalExit : unconditional; };

  switch (insn.id) {
    case ARM_INS_IT:
      // "it", "itt", "ite", "ittee"...: one instruction plus one per further letter.
      out.it_count = static_cast<uint8_t>(std::clamp<size_t>(out.mnemonic.size(), 2, 5) - 1);
      return;
    case ARM_INS_B:
      out.target = last_immediate(a);
      if (!out.target)
        leave(Flow::IndirectJump);
      else
        out.flow = conditional ? Flow::Branch : Flow::Jump;
      return;
    case ARM_INS_CBZ:
    case ARM_INS_CBNZ:
      out.target = last_immediate(a);
      out.flow = out.target ? Flow::Branch : Flow::ConditionalExit;
      return;
    case ARM_INS_BL:
    case ARM_INS_BLX:
      out.flow = Flow::Call;
      out.target = last_immediate(a);
      return;
    case ARM_INS_BX:
    case ARM_INS_BXJ:
      leave(has_register_operand(a, ARM_REG_LR) ? Flow::Return : Flow::IndirectJump);
      return;
    case ARM_INS_TBB:
    case ARM_INS_TBH:
      leave(Flow::IndirectJump);
      return;
    case ARM_INS_UDF:
    case ARM_INS_TRAP:
      out.flow = Flow::Stop;
      return;
    case ARM_INS_ERET:
    case ARM_INS_RFEDA:
    case ARM_INS_RFEDB:
    case ARM_INS_RFEIA:
    case ARM_INS_RFEIB:
      leave(Flow::Return);
      return;
    case ARM_INS_POP:
    case ARM_INS_LDM:
    case ARM_INS_LDMDA:
    case ARM_INS_LDMDB:
    case ARM_INS_LDMIB:
      if (has_register_operand(a, ARM_REG_PC)) leave(Flow::Return);
      return;
    default:
      break;
  }
  if (has_register_operand(a, ARM_REG_PC) && writes_pc(handle, insn)) {
    // "mov pc, lr" returns; anything else that loads pc is a computed jump.
    const bool from_lr = a.op_count == 2 && a.operands[1].type == ARM_OP_REG && a.operands[1].reg == ARM_REG_LR;
    leave(insn.id == ARM_INS_MOV && from_lr ? Flow::Return : Flow::IndirectJump);
  }
}

}  // namespace bncore::flow
