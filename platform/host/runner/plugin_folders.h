#pragma once
#include <string>

namespace bnrun {

// The folders the core searched for plug-ins, for a message that explains a missing command:
// "<install>/plugins (no such folder), <user>/plugins".
std::string searched_plugin_folders();

}  // namespace bnrun
