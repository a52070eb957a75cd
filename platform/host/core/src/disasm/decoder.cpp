#include "disasm/decoder.h"

#include <capstone/capstone.h>

#include "disasm/flow.h"

namespace bncore {

namespace {

bool open_handle(Isa isa, csh* handle) {
  cs_arch arch = CS_ARCH_X86;
  int mode = 0;
  switch (isa) {
    case Isa::X86: arch = CS_ARCH_X86; mode = CS_MODE_32; break;
    case Isa::X86_64: arch = CS_ARCH_X86; mode = CS_MODE_64; break;
    case Isa::AArch64: arch = CS_ARCH_ARM64; mode = CS_MODE_LITTLE_ENDIAN; break;
    case Isa::Arm: arch = CS_ARCH_ARM; mode = CS_MODE_ARM; break;
    case Isa::ArmBE: arch = CS_ARCH_ARM; mode = CS_MODE_ARM | CS_MODE_BIG_ENDIAN; break;
    case Isa::Thumb: arch = CS_ARCH_ARM; mode = CS_MODE_THUMB; break;
    case Isa::Ppc: arch = CS_ARCH_PPC; mode = CS_MODE_32 | CS_MODE_BIG_ENDIAN; break;
    case Isa::PpcLE: arch = CS_ARCH_PPC; mode = CS_MODE_32 | CS_MODE_LITTLE_ENDIAN; break;
    case Isa::Ppc64: arch = CS_ARCH_PPC; mode = CS_MODE_64 | CS_MODE_BIG_ENDIAN; break;
  }
  if (cs_open(arch, static_cast<cs_mode>(mode), handle) != CS_ERR_OK) return false;
  if (cs_option(*handle, CS_OPT_DETAIL, CS_OPT_ON) != CS_ERR_OK) {
    cs_close(handle);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Decoder> Decoder::create(Isa isa) {
  csh handle = 0;
  if (!open_handle(isa, &handle)) return nullptr;
  cs_insn* insn = cs_malloc(handle);
  if (!insn) {
    cs_close(&handle);
    return nullptr;
  }
  return std::unique_ptr<Decoder>(new Decoder(isa, handle, insn));
}

Decoder::~Decoder() {
  cs_free(static_cast<cs_insn*>(insn_), 1);
  csh handle = handle_;
  cs_close(&handle);
}

std::optional<Instruction> Decoder::decode(uint64_t address, const uint8_t* bytes, size_t len,
                                           bool in_it_block) const {
  if (!bytes || len == 0) return std::nullopt;
  auto* insn = static_cast<cs_insn*>(insn_);
  const uint8_t* code = bytes;
  size_t size = len;
  uint64_t at = address;
  if (!cs_disasm_iter(handle_, &code, &size, &at, insn) || insn->size == 0) return std::nullopt;

  Instruction out;
  out.address = address;
  out.length = insn->size;
  out.mnemonic = insn->mnemonic;
  out.operands = insn->op_str;
  switch (isa_) {
    case Isa::X86:
    case Isa::X86_64:
      flow::classify_x86(*insn, out);
      break;
    case Isa::AArch64:
      flow::classify_arm64(*insn, out);
      break;
    case Isa::Arm:
    case Isa::ArmBE:
    case Isa::Thumb:
      flow::classify_arm(handle_, *insn, in_it_block, out);
      break;
    case Isa::Ppc:
    case Isa::PpcLE:
    case Isa::Ppc64:
      flow::classify_ppc(*insn, out);
      break;
  }
  return out;
}

}  // namespace bncore
