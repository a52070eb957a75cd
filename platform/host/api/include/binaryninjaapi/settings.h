#pragma once
// Host settings.
#include <string>

namespace BinaryNinja {

std::string GetUserDirectory();
std::string GetInstallDirectory();
bool IsUIEnabled();

}  // namespace BinaryNinja
