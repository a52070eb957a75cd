#include "dwarf_plugin/dwarf_export.hpp"

#include <optional>

#include <fmt/format.h>

#include "dwarf_plugin/function_engine.hpp"
#include "dwarf_plugin/log.hpp"
#include "dwarf_plugin/target_codes.hpp"
#include "dwarf_plugin/type_engine.hpp"
#include "dwarf_plugin/var_engine.hpp"
#include "dwarf_plugin/view_lists.hpp"
#include "zuvo/dwarf/version.hpp"

namespace dwarf_plugin {

namespace {

std::optional<std::string> default_platform_name(BinaryNinja::BinaryView* view) {
  BNPlatform* handle = BNGetDefaultPlatform(view->GetObject());
  if (!handle) return std::nullopt;
  BinaryNinja::Ref<BinaryNinja::Platform> platform = new BinaryNinja::Platform(handle);
  return platform->GetName();
}

std::optional<std::string> default_arch_name(BinaryNinja::BinaryView* view) {
  BNArchitecture* handle = BNGetDefaultArchitecture(view->GetObject());
  if (!handle) return std::nullopt;
  BinaryNinja::Ref<BinaryNinja::Architecture> arch = new BinaryNinja::Architecture(handle);
  return arch->GetName();
}

std::string producer() {
  const zuvo_version_t v = ZUVO::version();
  return fmt::format("BinaryNinja ABI {} with ZUVO: {}.{}.{}.{}", BN_CURRENT_CORE_ABI_VERSION, v.major_version,
                     v.minor_version, v.patch_version, v.build_version);
}

}  // namespace

std::string DwarfExport::save(const std::string& path) {
  log().debug("Exporting DWARF Info from: {}", view_->GetFile()->GetFilename());
  const uint32_t format = format_code(default_platform_name(view_));
  const uint32_t arch = arch_code(default_arch_name(view_));

  editor_ = ZUVO::dwarf::Editor::create(static_cast<ZUVO::dwarf::Editor::FORMAT>(format),
                                        static_cast<ZUVO::dwarf::Editor::ARCH>(arch));
  if (!editor_) return {};
  unit_ = editor_->create_compilation_unit();
  if (!unit_) return {};
  unit_->set_producer(producer());

  {
    // Declared in this order so that an exception destroys them variable, function, type.
    TypeEngine types(unit_.get(), view_);
    for_each_type_in_name_order(*view_, [&](const BinaryNinja::QualifiedName& name, BinaryNinja::Type& type) {
      types.add_named_type(name, type);
    });

    FunctionEngine functions(&types, unit_.get(), view_);
    VarEngine variables(&types, unit_.get(), view_);
    for (const auto& function : view_->GetAnalysisFunctionList()) functions.add_function(*function);
    for (const auto& variable : data_variables_in_address_order(*view_)) variables.add_variable(variable);
  }

  // The editor only reports a write it could not do; a box for a file that is not there would
  // send the user looking for nothing.
  if (!editor_->write(path)) {
    log().error("Can't write the DWARF file {}", path);
    return {};
  }
  log().info("Debug Information saved in {}", path);
  return path;
}

}  // namespace dwarf_plugin
