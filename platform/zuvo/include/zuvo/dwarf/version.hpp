#pragma once
// The format library's version record.
#include <cstdint>

// Four numbers: major, minor, patch and build of this library.
struct zuvo_version_t {
  uint64_t major_version;
  uint64_t minor_version;
  uint64_t patch_version;
  uint64_t build_version;
};

namespace ZUVO {

// The version of the library the caller is linked with.
zuvo_version_t version();

}  // namespace ZUVO
