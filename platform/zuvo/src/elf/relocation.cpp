// Relocation widths and the values of the dynamic relocations a loader computes without
// running code (no IFUNC resolvers, no TLS layout).
#include "zuvo/elf.hpp"

namespace ZUVO::ELF {

namespace {

constexpr uint64_t kUnknown = Relocation::UNKNOWN_SIZE;

uint64_t x86_64_size(uint32_t t) {
  switch (t) {
    case 0: case 35: return 0;  // NONE, TLSDESC_CALL
    case 1: case 6: case 7: case 8: case 16: case 17: case 18: case 24: case 25: case 27:
    case 28: case 29: case 30: case 31: case 33: case 37: case 38:
      return 64;
    case 2: case 3: case 4: case 9: case 10: case 11: case 19: case 20: case 21: case 22:
    case 23: case 26: case 32: case 34: case 41: case 42:
      return 32;
    case 12: case 13: return 16;
    case 14: case 15: return 8;
    case 36: return 128;  // TLSDESC: two words
    default: return kUnknown;  // COPY and unknown types have no fixed width
  }
}

uint64_t i386_size(uint32_t t) {
  switch (t) {
    case 0: case 40: return 0;
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 11:
    case 14: case 15: case 16: case 17: case 18: case 19: case 24: case 25: case 26: case 27:
    case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
    case 38: case 39: case 42: case 43:
      return 32;
    case 20: case 21: return 16;
    case 22: case 23: return 8;
    case 41: return 64;  // TLS_DESC: two words
    default: return kUnknown;
  }
}

uint64_t arm_size(uint32_t t) {
  switch (t) {
    case 0: return 0;
    case 2: case 3: case 9: case 17: case 18: case 19: case 21: case 22: case 23: case 24:
    case 25: case 26: case 38: case 41: case 55: case 56: case 160:
      return 32;
    case 5: return 16;
    case 8: return 8;
    case 13: return 64;  // TLS_DESC: two words
    default: return kUnknown;
  }
}

uint64_t aarch64_size(uint32_t t) {
  switch (t) {
    case 0: case 256: return 0;
    case 257: case 260: case 307: case 1025: case 1026: case 1027: case 1028: case 1029:
    case 1030: case 1032:
      return 64;
    case 258: case 261: case 308: return 32;
    case 259: case 262: return 16;
    case 1031: return 128;  // TLSDESC: two words
    default: return kUnknown;
  }
}

enum class Kind { OTHER, RELATIVE, SYMBOL };

Kind kind_of(uint16_t machine, uint32_t t) {
  switch (static_cast<ARCH>(machine)) {
    case ARCH::X86_64:
      if (t == 8) return Kind::RELATIVE;
      if (t == 1 || t == 6 || t == 7) return Kind::SYMBOL;  // 64, GLOB_DAT, JUMP_SLOT
      return Kind::OTHER;
    case ARCH::I386:
      if (t == 8) return Kind::RELATIVE;
      if (t == 1 || t == 6 || t == 7) return Kind::SYMBOL;  // 32, GLOB_DAT, JUMP_SLOT
      return Kind::OTHER;
    case ARCH::ARM:
      if (t == 23) return Kind::RELATIVE;
      if (t == 2 || t == 21 || t == 22) return Kind::SYMBOL;  // ABS32, GLOB_DAT, JUMP_SLOT
      return Kind::OTHER;
    case ARCH::AARCH64:
      if (t == 1027) return Kind::RELATIVE;
      if (t == 257 || t == 1025 || t == 1026) return Kind::SYMBOL;  // ABS64, GLOB_DAT, JUMP_SLOT
      return Kind::OTHER;
    default:
      return Kind::OTHER;
  }
}

}  // namespace

Relocation::TYPE Relocation::make_type(uint16_t machine, uint32_t raw_type) {
  return static_cast<TYPE>((uint32_t{machine} << 16) | (raw_type & 0xffff));
}

uint64_t Relocation::size() const {
  switch (static_cast<ARCH>(machine_)) {
    case ARCH::X86_64: return x86_64_size(raw_type_);
    case ARCH::I386: return i386_size(raw_type_);
    case ARCH::ARM: return arm_size(raw_type_);
    case ARCH::AARCH64: return aarch64_size(raw_type_);
    default: return kUnknown;
  }
}

const Symbol* Relocation::symbol() const {
  if (info_ == 0 || binary_ == nullptr) return nullptr;
  const std::vector<Symbol>* table = nullptr;
  switch (symbols_) {
    case SYMBOLS::DYNAMIC: table = &binary_->dynamic_symbols(); break;
    case SYMBOLS::STATIC: table = &binary_->symtab_symbols(); break;
    case SYMBOLS::NONE: return nullptr;
  }
  return info_ < table->size() ? &(*table)[info_] : nullptr;
}

result<uint64_t> Relocation::resolve(uint64_t base) const {
  const uint64_t image_base = binary_ ? binary_->imagebase() : 0;
  const uint64_t mask = is_64_ ? ~uint64_t{0} : 0xffffffffull;
  const uint64_t addend = static_cast<uint64_t>(addend_);
  switch (kind_of(machine_, raw_type_)) {
    case Kind::RELATIVE:
      // The implicit addend of REL and RELR entries is the slot's content, which the caller
      // adds; addend_ is 0 for them.
      return (base - image_base + addend) & mask;
    case Kind::SYMBOL: {
      if (info_ == 0) return addend & mask;  // no symbol: S is 0 and does not move
      const Symbol* sym = symbol();
      if (!sym || !sym->is_defined()) return errc::unresolved;
      if (sym->type() == Symbol::STT_GNU_IFUNC) return errc::not_supported;
      if (sym->type() == Symbol::STT_TLS) return errc::not_supported;
      uint64_t value = sym->value();
      if (sym->section_idx() != Symbol::SHN_ABS) value = value - image_base + base;
      return (value + addend) & mask;
    }
    case Kind::OTHER:
      break;
  }
  return errc::not_supported;
}

}  // namespace ZUVO::ELF
