/*
 * Builds the Mach-O analyzer for a view. from_bv parses the view's original file as a fat
 * container with the deep parser configuration. It keeps either the only slice or the slice whose
 * CPU type matches the view's default architecture name, then drops the container. Every failure
 * is logged and gives a null analyzer. Otherwise the analyzer owns the slice, and its run does
 * nothing.
 */
#include "analysis/macho/analyzer.h"

#include <array>
#include <string_view>
#include <utility>

#include "analysis/log.h"
#include "analysis/macho/type_builder.h"

namespace analysis_plugin::macho {

using CPU_TYPE = ZUVO::MachO::Header::CPU_TYPE;

// Scans the seven-entry table for an exact name. "armv7" and "thumb2" both give ARM, and any name
// not listed, such as "mips32", gives nullopt.
std::optional<CPU_TYPE> cpu_type_of(const std::string& arch_name) {
  static constexpr std::array<std::pair<std::string_view, CPU_TYPE>, 7> TABLE{{
      {"x86", CPU_TYPE::X86},
      {"ppc", CPU_TYPE::POWERPC},
      {"armv7", CPU_TYPE::ARM},
      {"thumb2", CPU_TYPE::ARM},
      {"ppc64", CPU_TYPE::POWERPC64},
      {"x86_64", CPU_TYPE::X86_64},
      {"aarch64", CPU_TYPE::ARM64},
  }};
  for (const auto& [name, cpu] : TABLE)
    if (name == arch_name) return cpu;
  return std::nullopt;
}

namespace {

// Names for the messages; a view without an architecture or platform shows "(none)".
std::string arch_name_of(BinaryNinja::BinaryView& view) {
  BinaryNinja::Ref<BinaryNinja::Architecture> arch = view.GetDefaultArchitecture();
  return arch ? arch->GetName() : "(none)";
}

std::string platform_name_of(BinaryNinja::BinaryView& view) {
  BinaryNinja::Ref<BinaryNinja::Platform> platform = view.GetDefaultPlatform();
  return platform ? platform->GetName() : "(none)";
}

}  // namespace

Analyzer::Analyzer(BinaryNinja::BinaryView& view, std::unique_ptr<ZUVO::MachO::Binary> bin)
    : analysis_plugin::Analyzer(view, std::make_unique<TypeBuilder>(view)), bin_(std::move(bin)) {}

// Releases the slice before the base destructor runs.
Analyzer::~Analyzer() { bin_.reset(); }

std::unique_ptr<analysis_plugin::Analyzer> Analyzer::from_bv(BinaryNinja::BinaryView& view) {
  const std::string path = view.GetFile()->GetOriginalFilename();
  std::unique_ptr<ZUVO::MachO::FatBinary> fat = ZUVO::MachO::Parser::parse(path, ZUVO::MachO::ParserConfig::deep());
  if (!fat) {
    log().error("Can't parse '{}'", path);
    return nullptr;
  }
  std::unique_ptr<ZUVO::MachO::Binary> slice;
  // A single-slice file is taken whatever the view's architecture is.
  if (fat->size() == 1) {
    slice = fat->take(0);
  } else {
    // Without a default architecture there is no slice to choose.
    BinaryNinja::Ref<BinaryNinja::Architecture> arch = view.GetDefaultArchitecture();
    if (std::optional<CPU_TYPE> cpu = arch ? cpu_type_of(arch->GetName()) : std::nullopt)
      slice = fat->take(*cpu);
    else
      log().error("Unsupported architecture: {} ({})", arch_name_of(view), platform_name_of(view));
  }
  // The container is released before the slice is checked, so only `slice` outlives this point.
  fat.reset();
  // The slice is also empty when the architecture is unsupported or has no matching slice. After
  // an unsupported architecture, both error messages are logged.
  if (!slice) {
    log().error("Can't get MachO binary matching  architecture: '{}'", arch_name_of(view));
    return nullptr;
  }
  return std::unique_ptr<analysis_plugin::Analyzer>(new Analyzer(view, std::move(slice)));
}

}  // namespace analysis_plugin::macho
