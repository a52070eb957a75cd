#include "dwarf_plugin/commands.hpp"

#include <memory>
#include <string>

#include <fmt/format.h>

#include "dwarf_plugin/dwarf_export.hpp"
#include "dwarf_plugin/log.hpp"

namespace dwarf_plugin::commands {

void register_commands() {
  BinaryNinja::PluginCommand::Register("ZUVO\\Export as DWARF", "Generate a DWARF file", dwarf_export);
  log().info("ZUVO DWARF plugin registered");
}

void dwarf_export(BinaryNinja::BinaryView* view) {
  char* answer = nullptr;
  std::string path;
  if (!BNGetSaveFileNameInput(&answer, "Save Location", "", "")) return;
  path = answer ? answer : "";
  BNFreeString(answer);

  // The exporter lives until the box is answered: its editor and unit go with it afterwards.
  auto exporter = std::make_unique<DwarfExport>(view);
  const std::string saved = exporter->save(path);
  if (saved.empty()) return;
  const std::string text = fmt::format("DWARF saved here: {}", saved);
  BNShowMessageBox("Info", text.c_str(), OKButtonSet, InformationIcon);
}

}  // namespace dwarf_plugin::commands
