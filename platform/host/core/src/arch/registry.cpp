// The table of architectures and platforms, built once and kept for the life of the process (never
// destroyed, so handles stay valid even while other objects are torn down at exit).
#include <memory>

#include "arch/arch.h"

uint32_t BNArchitecture::register_by_name(std::string_view reg) const {
  auto it = register_numbers.find(std::string(reg));
  return it == register_numbers.end() ? BN_INVALID_REGISTER : it->second;
}

std::string_view BNArchitecture::register_name(uint32_t reg) const {
  return reg < registers.size() ? std::string_view(registers[reg].name) : std::string_view("");
}

BNCallingConvention* BNArchitecture::calling_convention(std::string_view cc) const {
  for (BNCallingConvention* c : calling_conventions)
    if (c->name == cc) return c;
  return nullptr;
}

namespace bncore {
namespace {

struct ArchSpec {
  ArchId id;
  const char* name;
  size_t address_size;
  BNEndianness endianness;
  size_t instruction_alignment;
  size_t max_instruction_length;
};

constexpr ArchSpec kArchitectures[] = {
    {ArchId::X86, "x86", 4, LittleEndian, 1, 15},
    {ArchId::X86_64, "x86_64", 8, LittleEndian, 1, 15},
    {ArchId::AArch64, "aarch64", 8, LittleEndian, 4, 4},
    {ArchId::ARMv7, "armv7", 4, LittleEndian, 4, 4},
    {ArchId::ARMv7BE, "armv7eb", 4, BigEndian, 4, 4},
    {ArchId::Thumb2, "thumb2", 4, LittleEndian, 2, 4},
    {ArchId::PPC, "ppc", 4, BigEndian, 4, 4},
    {ArchId::PPC64, "ppc64", 8, BigEndian, 4, 4},
    {ArchId::PPCLE, "ppc_le", 4, LittleEndian, 4, 4},
};

struct PlatformSpec {
  const char* os;
  const char* arch;
  const char* default_cc;  // null: the architecture's default
};

constexpr PlatformSpec kPlatforms[] = {
    {"linux", "x86", nullptr},         {"linux", "x86_64", "sysv"},
    {"linux", "aarch64", nullptr},     {"linux", "armv7", nullptr},
    {"linux", "armv7eb", nullptr},     {"linux", "thumb2", nullptr},
    {"linux", "ppc", nullptr},         {"linux", "ppc64", nullptr},
    {"linux", "ppc_le", nullptr},      {"windows", "x86", "cdecl"},
    {"windows", "x86_64", "win64"},    {"windows", "aarch64", nullptr},
    {"windows", "armv7", nullptr},     {"windows", "thumb2", nullptr},
    {"mac", "x86", nullptr},           {"mac", "x86_64", "sysv"},
    {"mac", "aarch64", nullptr},       {"mac", "armv7", nullptr},
    {"mac", "thumb2", nullptr},        {"mac", "ppc", nullptr},
    {"freebsd", "x86", nullptr},       {"freebsd", "x86_64", "sysv"},
    {"freebsd", "aarch64", nullptr},   {"freebsd", "armv7", nullptr},
    {"freebsd", "thumb2", nullptr},    {"efi", "x86", nullptr},
    {"efi", "x86_64", "win64"},        {"efi", "aarch64", nullptr},
    {"efi", "armv7", nullptr},         {"efi", "thumb2", nullptr},
};

struct Registry {
  std::vector<BNArchitecture*> architectures;
  std::vector<BNPlatform*> platforms;

  Registry() {
    for (const ArchSpec& s : kArchitectures) {
      auto* a = new BNArchitecture();
      a->id = s.id;
      a->name = s.name;
      a->address_size = s.address_size;
      a->endianness = s.endianness;
      a->instruction_alignment = s.instruction_alignment;
      a->max_instruction_length = s.max_instruction_length;
      add_registers(*a);
      add_calling_conventions(*a);
      architectures.push_back(a);
    }
    for (const PlatformSpec& s : kPlatforms) {
      BNArchitecture* arch = find(s.arch);
      auto* p = new BNPlatform();
      p->os = s.os;
      p->name = std::string(s.os) + "-" + s.arch;
      p->arch = arch;
      p->calling_conventions = arch->calling_conventions;
      p->default_cc = s.default_cc ? arch->calling_convention(s.default_cc)
                                   : arch->default_calling_convention();
      platforms.push_back(p);
    }
  }

  BNArchitecture* find(std::string_view name) const {
    for (BNArchitecture* a : architectures)
      if (a->name == name) return a;
    return nullptr;
  }
};

const Registry& registry() {
  static const Registry* r = new Registry();
  return *r;
}

}  // namespace

BNArchitecture* find_architecture(std::string_view name) { return registry().find(name); }

BNPlatform* find_platform(std::string_view name) {
  for (BNPlatform* p : registry().platforms)
    if (p->name == name) return p;
  return nullptr;
}

const std::vector<BNArchitecture*>& all_architectures() { return registry().architectures; }
const std::vector<BNPlatform*>& all_platforms() { return registry().platforms; }

}  // namespace bncore
