#pragma once
// The plug-in's command: ask where to save, export the view there, tell the user where it went.
#include "binaryninjaapi.h"

namespace dwarf_plugin::commands {

// Registers "ZUVO\Export as DWARF" with the host; called once at start-up.
void register_commands();

// The command's action, run by the host on the view the user chose.
void dwarf_export(BinaryNinja::BinaryView* view);

}  // namespace dwarf_plugin::commands
