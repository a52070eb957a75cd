#pragma once
// Replacing a file as a whole: the new bytes go to a temporary file beside the target, which is
// renamed over it only once it is complete on disk.
#include <cstdint>
#include <string>
#include <vector>

#include "dwarf/file_image.hpp"

namespace ZUVO::dwarf::detail {

// True when `path` now holds the bytes of `file`. On failure nothing new is left behind and what was at
// `path` is untouched. A symbolic link is followed, so the link stays and its target is replaced;
// anything but a regular file at the path (a directory, a device) is refused.
bool replace_file(const std::string& path, const FileImage& file);

}  // namespace ZUVO::dwarf::detail
