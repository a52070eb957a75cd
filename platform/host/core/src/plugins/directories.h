#pragma once
// Where plug-ins are looked for: the "plugins" folder of the install and of the user directory,
// as the host's settings give them at the time of the call. Empty when the directory is unknown.
#include <string>

namespace bncore {

std::string install_plugin_directory();
std::string user_plugin_directory();

}  // namespace bncore
