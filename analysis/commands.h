#pragma once
// The plug-in's one command, "ZUVO\Enhance Analysis".
#include "binaryninjaapi.h"

namespace analysis_plugin::commands {

// Registers the command with the host and logs that the plug-in is registered.
void register_commands();

// The command's action: builds the analyzer for the view's file and runs it.
void run_analysis(BinaryNinja::BinaryView* view);

}  // namespace analysis_plugin::commands
