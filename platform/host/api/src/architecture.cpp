#include "binaryninjaapi/architecture.h"

#include "core_strings.h"

namespace BinaryNinja {

using detail::take_string;

namespace {

std::vector<uint32_t> take_registers(uint32_t* regs, size_t count) {
  std::vector<uint32_t> out(regs, regs + (regs ? count : 0));
  BNFreeRegisterList(regs);
  return out;
}

// Core handles in a list are borrowed: each wrapper takes its own reference.
template <typename T, typename Handle, Handle* (*AddRef)(Handle*)>
std::vector<Ref<T>> wrap_list(Handle** handles, size_t count) {
  std::vector<Ref<T>> out;
  if (!handles) return out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.emplace_back(new T(AddRef(handles[i])));
  return out;
}

std::vector<Ref<CallingConvention>> take_calling_conventions(BNCallingConvention** ccs, size_t count) {
  auto out = wrap_list<CallingConvention, BNCallingConvention, BNNewCallingConventionReference>(ccs, count);
  BNFreeCallingConventionList(ccs, count);
  return out;
}

std::vector<Ref<Platform>> take_platforms(BNPlatform** platforms, size_t count) {
  auto out = wrap_list<Platform, BNPlatform, BNNewPlatformReference>(platforms, count);
  BNFreePlatformList(platforms, count);
  return out;
}

Ref<CallingConvention> wrap(BNCallingConvention* cc) {
  return cc ? new CallingConvention(BNNewCallingConventionReference(cc)) : nullptr;
}
Ref<Architecture> wrap(BNArchitecture* arch) {
  return arch ? new Architecture(BNNewArchitectureReference(arch)) : nullptr;
}

}  // namespace

// --- CallingConvention -------------------------------------------------------------------------

CallingConvention::CallingConvention(BNCallingConvention* cc) : CoreObject(cc) {}

std::string CallingConvention::GetName() const { return take_string(BNGetCallingConventionName(handle_)); }
Ref<Architecture> CallingConvention::GetArchitecture() const {
  return wrap(BNGetCallingConventionArchitecture(handle_));
}
std::vector<uint32_t> CallingConvention::GetIntegerArgumentRegisters() const {
  size_t count = 0;
  uint32_t* regs = BNGetCallingConventionIntegerArgumentRegisters(handle_, &count);
  return take_registers(regs, count);
}
std::vector<uint32_t> CallingConvention::GetFloatArgumentRegisters() const {
  size_t count = 0;
  uint32_t* regs = BNGetCallingConventionFloatArgumentRegisters(handle_, &count);
  return take_registers(regs, count);
}
std::vector<uint32_t> CallingConvention::GetCalleeSavedRegisters() const {
  size_t count = 0;
  uint32_t* regs = BNGetCallingConventionCalleeSavedRegisters(handle_, &count);
  return take_registers(regs, count);
}
uint32_t CallingConvention::GetIntegerReturnValueRegister() const {
  return BNGetIntegerReturnValueRegister(handle_);
}
uint32_t CallingConvention::GetHighIntegerReturnValueRegister() const {
  return BNGetHighIntegerReturnValueRegister(handle_);
}
size_t CallingConvention::GetStackAlignment() const { return BNGetCallingConventionStackAlignment(handle_); }
bool CallingConvention::IsStackReservedForArgumentRegisters() const {
  return BNIsStackReservedForArgumentRegisters(handle_);
}
bool CallingConvention::IsStackAdjustedOnReturn() const { return BNIsStackAdjustedOnReturn(handle_); }

// --- Architecture ------------------------------------------------------------------------------

Architecture::Architecture(BNArchitecture* arch) : CoreObject(arch) {}

Ref<Architecture> Architecture::GetByName(const std::string& name) {
  return wrap(BNGetArchitectureByName(name.c_str()));
}
std::vector<Ref<Architecture>> Architecture::GetList() {
  size_t count = 0;
  BNArchitecture** archs = BNGetArchitectureList(&count);
  auto out = wrap_list<Architecture, BNArchitecture, BNNewArchitectureReference>(archs, count);
  BNFreeArchitectureList(archs);
  return out;
}

std::string Architecture::GetName() const { return take_string(BNGetArchitectureName(handle_)); }
BNEndianness Architecture::GetEndianness() const { return BNGetArchitectureEndianness(handle_); }
size_t Architecture::GetAddressSize() const { return BNGetArchitectureAddressSize(handle_); }
size_t Architecture::GetDefaultIntegerSize() const { return BNGetArchitectureDefaultIntegerSize(handle_); }
size_t Architecture::GetInstructionAlignment() const {
  return BNGetArchitectureInstructionAlignment(handle_);
}
size_t Architecture::GetMaxInstructionLength() const {
  return BNGetArchitectureMaxInstructionLength(handle_);
}

std::string Architecture::GetRegisterName(uint32_t reg) const {
  return take_string(BNGetArchitectureRegisterName(handle_, reg));
}
uint32_t Architecture::GetRegisterByName(const std::string& name) const {
  return BNGetArchitectureRegisterByName(handle_, name.c_str());
}
BNRegisterInfo Architecture::GetRegisterInfo(uint32_t reg) const {
  return BNGetArchitectureRegisterInfo(handle_, reg);
}
uint32_t Architecture::GetStackPointerRegister() const {
  return BNGetArchitectureStackPointerRegister(handle_);
}
uint32_t Architecture::GetLinkRegister() const { return BNGetArchitectureLinkRegister(handle_); }
std::vector<uint32_t> Architecture::GetAllRegisters() const {
  size_t count = 0;
  uint32_t* regs = BNGetAllArchitectureRegisters(handle_, &count);
  return take_registers(regs, count);
}
std::vector<uint32_t> Architecture::GetFullWidthRegisters() const {
  size_t count = 0;
  uint32_t* regs = BNGetFullWidthArchitectureRegisters(handle_, &count);
  return take_registers(regs, count);
}

std::vector<Ref<CallingConvention>> Architecture::GetCallingConventions() const {
  size_t count = 0;
  BNCallingConvention** ccs = BNGetArchitectureCallingConventions(handle_, &count);
  return take_calling_conventions(ccs, count);
}
Ref<CallingConvention> Architecture::GetCallingConventionByName(const std::string& name) const {
  return wrap(BNGetArchitectureCallingConventionByName(handle_, name.c_str()));
}
Ref<CallingConvention> Architecture::GetDefaultCallingConvention() const {
  return wrap(BNGetArchitectureDefaultCallingConvention(handle_));
}

// --- Platform ----------------------------------------------------------------------------------

Platform::Platform(BNPlatform* platform) : CoreObject(platform) {}

Ref<Platform> Platform::GetByName(const std::string& name) {
  BNPlatform* p = BNGetPlatformByName(name.c_str());
  return p ? new Platform(BNNewPlatformReference(p)) : nullptr;
}
std::vector<Ref<Platform>> Platform::GetList() {
  size_t count = 0;
  BNPlatform** platforms = BNGetPlatformList(&count);
  return take_platforms(platforms, count);
}
std::vector<Ref<Platform>> Platform::GetList(Ref<Architecture> arch) {
  size_t count = 0;
  BNPlatform** platforms = BNGetPlatformListByArchitecture(arch ? arch->GetObject() : nullptr, &count);
  return take_platforms(platforms, count);
}
std::vector<Ref<Platform>> Platform::GetList(const std::string& os) {
  size_t count = 0;
  BNPlatform** platforms = BNGetPlatformListByOS(os.c_str(), &count);
  return take_platforms(platforms, count);
}

std::string Platform::GetName() const { return take_string(BNGetPlatformName(handle_)); }
std::string Platform::GetOSName() const { return take_string(BNGetPlatformOSName(handle_)); }
Ref<Architecture> Platform::GetArchitecture() const { return wrap(BNGetPlatformArchitecture(handle_)); }
Ref<CallingConvention> Platform::GetDefaultCallingConvention() const {
  return wrap(BNGetPlatformDefaultCallingConvention(handle_));
}
std::vector<Ref<CallingConvention>> Platform::GetCallingConventions() const {
  size_t count = 0;
  BNCallingConvention** ccs = BNGetPlatformCallingConventions(handle_, &count);
  return take_calling_conventions(ccs, count);
}

}  // namespace BinaryNinja
