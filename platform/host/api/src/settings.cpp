#include "binaryninjaapi/settings.h"

#include "core_strings.h"

namespace BinaryNinja {

std::string GetUserDirectory() { return detail::take_string(BNGetUserDirectory()); }
std::string GetInstallDirectory() { return detail::take_string(BNGetInstallDirectory()); }
bool IsUIEnabled() { return BNIsUIEnabled(); }

}  // namespace BinaryNinja
