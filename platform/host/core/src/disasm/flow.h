#pragma once
// Per-instruction-set classification of Capstone's decoded instructions (details on).
#include <capstone/capstone.h>

#include "disasm/instruction.h"

namespace bncore::flow {

void classify_x86(const cs_insn& insn, Instruction& out);
void classify_arm64(const cs_insn& insn, Instruction& out);
void classify_arm(csh handle, const cs_insn& insn, bool in_it_block, Instruction& out);
void classify_ppc(const cs_insn& insn, Instruction& out);

// Whether Capstone put the instruction in `group`.
inline bool in_group(const cs_insn& insn, uint8_t group) {
  const cs_detail* d = insn.detail;
  if (!d) return false;
  for (uint8_t i = 0; i < d->groups_count; ++i)
    if (d->groups[i] == group) return true;
  return false;
}

}  // namespace bncore::flow
