#include "dwarf_plugin/target_codes.hpp"

#include <string_view>

#include "dwarf_plugin/log.hpp"

namespace dwarf_plugin {

namespace {

constexpr uint32_t kElf = 0, kMachO = 1, kPe = 2;
constexpr uint32_t kX86_64 = 1, kX86 = 2, kAArch64 = 3, kArmV7 = 4;

struct PlatformPrefix {
  std::string_view prefix;
  uint32_t format;
};

// Tested in this order against the beginning of the name.
constexpr PlatformPrefix kPlatformPrefixes[] = {
    {"linux-", kElf}, {"freebsd-", kElf}, {"mac-", kMachO}, {"windows-", kPe}, {"efi-", kPe},
};

struct ArchName {
  std::string_view name;
  uint32_t arch;
};

constexpr ArchName kArchNames[] = {
    {"x86_64", kX86_64}, {"x86", kX86}, {"aarch64", kAArch64}, {"armv7", kArmV7},
};

}  // namespace

uint32_t format_code(const std::optional<std::string>& platform_name) {
  if (!platform_name) return kElf;
  for (const auto& [prefix, format] : kPlatformPrefixes)
    if (std::string_view(*platform_name).starts_with(prefix)) return format;
  log().warn("Platform '{}' is not supported", *platform_name);
  return kElf;
}

uint32_t arch_code(const std::optional<std::string>& arch_name) {
  if (!arch_name) return kX86_64;
  for (const auto& [name, arch] : kArchNames)
    if (*arch_name == name) return arch;
  log().warn("Architecture '{}' is not supported", *arch_name);
  return kX86_64;
}

}  // namespace dwarf_plugin
