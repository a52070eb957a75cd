#pragma once
// Architectures, calling conventions and platforms (built into the core; these classes are views
// of them).
#include <map>
#include <string>
#include <vector>

#include "binaryninjacore.h"
#include "binaryninjaapi/names.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class Architecture;
class Platform;
class Type;

class CallingConvention
    : public CoreObject<BNCallingConvention, BNNewCallingConventionReference, BNFreeCallingConvention> {
public:
  explicit CallingConvention(BNCallingConvention* cc);

  std::string GetName() const;
  Ref<Architecture> GetArchitecture() const;
  std::vector<uint32_t> GetIntegerArgumentRegisters() const;
  std::vector<uint32_t> GetFloatArgumentRegisters() const;
  std::vector<uint32_t> GetCalleeSavedRegisters() const;
  uint32_t GetIntegerReturnValueRegister() const;
  uint32_t GetHighIntegerReturnValueRegister() const;  // BN_INVALID_REGISTER when none
  size_t GetStackAlignment() const;
  bool IsStackReservedForArgumentRegisters() const;
  bool IsStackAdjustedOnReturn() const;
};

class Architecture : public CoreObject<BNArchitecture, BNNewArchitectureReference, BNFreeArchitecture> {
public:
  explicit Architecture(BNArchitecture* arch);

  // Null when no architecture has that name.
  static Ref<Architecture> GetByName(const std::string& name);
  static std::vector<Ref<Architecture>> GetList();

  std::string GetName() const;
  BNEndianness GetEndianness() const;
  size_t GetAddressSize() const;
  size_t GetDefaultIntegerSize() const;
  size_t GetInstructionAlignment() const;
  size_t GetMaxInstructionLength() const;

  // Empty for a number the architecture does not have.
  std::string GetRegisterName(uint32_t reg) const;
  // BN_INVALID_REGISTER when unknown.
  uint32_t GetRegisterByName(const std::string& name) const;
  BNRegisterInfo GetRegisterInfo(uint32_t reg) const;
  uint32_t GetStackPointerRegister() const;
  uint32_t GetLinkRegister() const;
  std::vector<uint32_t> GetAllRegisters() const;
  std::vector<uint32_t> GetFullWidthRegisters() const;

  std::vector<Ref<CallingConvention>> GetCallingConventions() const;
  Ref<CallingConvention> GetCallingConventionByName(const std::string& name) const;
  Ref<CallingConvention> GetDefaultCallingConvention() const;
};

class Platform : public CoreObject<BNPlatform, BNNewPlatformReference, BNFreePlatform> {
public:
  explicit Platform(BNPlatform* platform);

  // Null when no platform has that name.
  static Ref<Platform> GetByName(const std::string& name);
  static std::vector<Ref<Platform>> GetList();
  static std::vector<Ref<Platform>> GetList(Ref<Architecture> arch);
  static std::vector<Ref<Platform>> GetList(const std::string& os);

  std::string GetName() const;
  std::string GetOSName() const;
  Ref<Architecture> GetArchitecture() const;
  Ref<CallingConvention> GetDefaultCallingConvention() const;
  std::vector<Ref<CallingConvention>> GetCallingConventions() const;

  // The C type parser for this platform's target: the types, variables and functions the file
  // declares, by name. False with `errors` set when the file does not parse.
  bool ParseTypesFromSourceFile(const std::string& fileName, std::map<QualifiedName, Ref<Type>>& types,
                                std::map<QualifiedName, Ref<Type>>& variables,
                                std::map<QualifiedName, Ref<Type>>& functions, std::string& errors,
                                const std::vector<std::string>& includeDirs = {},
                                const std::string& autoTypeSource = "");
};

}  // namespace BinaryNinja
