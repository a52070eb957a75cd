// C interface of architectures, calling conventions and platforms.
#include <cstdlib>
#include <new>

#include "arch/arch.h"
#include "base/guard.h"
#include "base/strings.h"

using namespace bncore;

namespace {

template <typename T>
T** alloc_handle_list(const std::vector<T*>& items, size_t* count) {
  if (count) *count = 0;
  auto** out = static_cast<T**>(std::calloc(items.size() + 1, sizeof(T*)));
  if (!out) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) out[i] = items[i];
  if (count) *count = items.size();
  return out;
}

uint32_t* alloc_register_list(const std::vector<uint32_t>& regs, size_t* count) {
  if (count) *count = 0;
  auto* out = static_cast<uint32_t*>(std::calloc(regs.size() + 1, sizeof(uint32_t)));
  if (!out) return nullptr;
  for (size_t i = 0; i < regs.size(); ++i) out[i] = regs[i];
  if (count) *count = regs.size();
  return out;
}

char* alloc_or_null(std::string_view text) { return BN_GUARD(alloc_string(text), nullptr); }

}  // namespace

extern "C" {

void BNFreeRegisterList(uint32_t* regs) { std::free(regs); }

BNArchitecture* BNGetArchitectureByName(const char* name) {
  return name ? BN_GUARD(find_architecture(name), nullptr) : nullptr;
}
BNArchitecture** BNGetArchitectureList(size_t* count) {
  if (count) *count = 0;
  return BN_GUARD(alloc_handle_list(all_architectures(), count), nullptr);
}
void BNFreeArchitectureList(BNArchitecture** archs) { std::free(archs); }
BNArchitecture* BNNewArchitectureReference(BNArchitecture* arch) { return arch; }
void BNFreeArchitecture(BNArchitecture*) {}

char* BNGetArchitectureName(BNArchitecture* arch) { return alloc_or_null(arch ? arch->name : ""); }
BNEndianness BNGetArchitectureEndianness(BNArchitecture* arch) {
  return arch ? arch->endianness : LittleEndian;
}
size_t BNGetArchitectureAddressSize(BNArchitecture* arch) { return arch ? arch->address_size : 0; }
size_t BNGetArchitectureDefaultIntegerSize(BNArchitecture* arch) {
  return arch ? arch->default_int_size : 0;
}
size_t BNGetArchitectureInstructionAlignment(BNArchitecture* arch) {
  return arch ? arch->instruction_alignment : 0;
}
size_t BNGetArchitectureMaxInstructionLength(BNArchitecture* arch) {
  return arch ? arch->max_instruction_length : 0;
}

char* BNGetArchitectureRegisterName(BNArchitecture* arch, uint32_t reg) {
  return alloc_or_null(arch ? arch->register_name(reg) : std::string_view(""));
}
uint32_t BNGetArchitectureRegisterByName(BNArchitecture* arch, const char* name) {
  if (!arch || !name) return BN_INVALID_REGISTER;
  return BN_GUARD(arch->register_by_name(name), BN_INVALID_REGISTER);
}
BNRegisterInfo BNGetArchitectureRegisterInfo(BNArchitecture* arch, uint32_t reg) {
  if (!arch || reg >= arch->registers.size()) return BNRegisterInfo{BN_INVALID_REGISTER, 0, 0, NoExtend};
  return arch->registers[reg].info;
}
uint32_t BNGetArchitectureStackPointerRegister(BNArchitecture* arch) {
  return arch ? arch->stack_pointer : BN_INVALID_REGISTER;
}
uint32_t BNGetArchitectureLinkRegister(BNArchitecture* arch) {
  return arch ? arch->link_register : BN_INVALID_REGISTER;
}
uint32_t* BNGetAllArchitectureRegisters(BNArchitecture* arch, size_t* count) {
  if (count) *count = 0;
  if (!arch) return nullptr;
  return BN_GUARD(
      [&] {
        std::vector<uint32_t> regs(arch->registers.size());
        for (size_t i = 0; i < regs.size(); ++i) regs[i] = static_cast<uint32_t>(i);
        return alloc_register_list(regs, count);
      }(),
      nullptr);
}
uint32_t* BNGetFullWidthArchitectureRegisters(BNArchitecture* arch, size_t* count) {
  if (count) *count = 0;
  if (!arch) return nullptr;
  return BN_GUARD(
      [&] {
        std::vector<uint32_t> regs;
        for (size_t i = 0; i < arch->registers.size(); ++i)
          if (arch->registers[i].info.full_width_register == i) regs.push_back(static_cast<uint32_t>(i));
        return alloc_register_list(regs, count);
      }(),
      nullptr);
}

BNCallingConvention** BNGetArchitectureCallingConventions(BNArchitecture* arch, size_t* count) {
  if (count) *count = 0;
  if (!arch) return nullptr;
  return BN_GUARD(alloc_handle_list(arch->calling_conventions, count), nullptr);
}
BNCallingConvention* BNGetArchitectureCallingConventionByName(BNArchitecture* arch, const char* name) {
  if (!arch || !name) return nullptr;
  return BN_GUARD(arch->calling_convention(name), nullptr);
}
BNCallingConvention* BNGetArchitectureDefaultCallingConvention(BNArchitecture* arch) {
  return arch ? arch->default_calling_convention() : nullptr;
}

BNCallingConvention* BNNewCallingConventionReference(BNCallingConvention* cc) { return cc; }
void BNFreeCallingConvention(BNCallingConvention*) {}
void BNFreeCallingConventionList(BNCallingConvention** ccs, size_t) { std::free(ccs); }

char* BNGetCallingConventionName(BNCallingConvention* cc) { return alloc_or_null(cc ? cc->name : ""); }
BNArchitecture* BNGetCallingConventionArchitecture(BNCallingConvention* cc) {
  return cc ? cc->arch : nullptr;
}
uint32_t* BNGetCallingConventionIntegerArgumentRegisters(BNCallingConvention* cc, size_t* count) {
  if (count) *count = 0;
  return cc ? BN_GUARD(alloc_register_list(cc->int_args, count), nullptr) : nullptr;
}
uint32_t* BNGetCallingConventionFloatArgumentRegisters(BNCallingConvention* cc, size_t* count) {
  if (count) *count = 0;
  return cc ? BN_GUARD(alloc_register_list(cc->float_args, count), nullptr) : nullptr;
}
uint32_t* BNGetCallingConventionCalleeSavedRegisters(BNCallingConvention* cc, size_t* count) {
  if (count) *count = 0;
  return cc ? BN_GUARD(alloc_register_list(cc->callee_saved, count), nullptr) : nullptr;
}
uint32_t BNGetIntegerReturnValueRegister(BNCallingConvention* cc) {
  return cc ? cc->int_return : BN_INVALID_REGISTER;
}
uint32_t BNGetHighIntegerReturnValueRegister(BNCallingConvention* cc) {
  return cc ? cc->high_int_return : BN_INVALID_REGISTER;
}
size_t BNGetCallingConventionStackAlignment(BNCallingConvention* cc) {
  return cc ? cc->stack_alignment : 0;
}
bool BNIsStackReservedForArgumentRegisters(BNCallingConvention* cc) {
  return cc && cc->stack_reserved_for_args;
}
bool BNIsStackAdjustedOnReturn(BNCallingConvention* cc) { return cc && cc->stack_adjusted_on_return; }

BNPlatform* BNGetPlatformByName(const char* name) {
  return name ? BN_GUARD(find_platform(name), nullptr) : nullptr;
}
BNPlatform** BNGetPlatformList(size_t* count) {
  if (count) *count = 0;
  return BN_GUARD(alloc_handle_list(all_platforms(), count), nullptr);
}
BNPlatform** BNGetPlatformListByArchitecture(BNArchitecture* arch, size_t* count) {
  if (count) *count = 0;
  return BN_GUARD(
      [&] {
        std::vector<BNPlatform*> out;
        for (BNPlatform* p : all_platforms())
          if (p->arch == arch) out.push_back(p);
        return alloc_handle_list(out, count);
      }(),
      nullptr);
}
BNPlatform** BNGetPlatformListByOS(const char* os, size_t* count) {
  if (count) *count = 0;
  return BN_GUARD(
      [&] {
        std::vector<BNPlatform*> out;
        for (BNPlatform* p : all_platforms())
          if (os && p->os == os) out.push_back(p);
        return alloc_handle_list(out, count);
      }(),
      nullptr);
}
void BNFreePlatformList(BNPlatform** platforms, size_t) { std::free(platforms); }
BNPlatform* BNNewPlatformReference(BNPlatform* platform) { return platform; }
void BNFreePlatform(BNPlatform*) {}

char* BNGetPlatformName(BNPlatform* platform) { return alloc_or_null(platform ? platform->name : ""); }
char* BNGetPlatformOSName(BNPlatform* platform) { return alloc_or_null(platform ? platform->os : ""); }
BNArchitecture* BNGetPlatformArchitecture(BNPlatform* platform) {
  return platform ? platform->arch : nullptr;
}
BNCallingConvention* BNGetPlatformDefaultCallingConvention(BNPlatform* platform) {
  return platform ? platform->default_cc : nullptr;
}
BNCallingConvention** BNGetPlatformCallingConventions(BNPlatform* platform, size_t* count) {
  if (count) *count = 0;
  if (!platform) return nullptr;
  return BN_GUARD(alloc_handle_list(platform->calling_conventions, count), nullptr);
}

}  // extern "C"
