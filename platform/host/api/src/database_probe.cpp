#include "binaryninjaapi.h"

namespace BinaryNinja {

bool IsDatabaseFile(const std::string& path) { return BNIsDatabaseFile(path.c_str()); }

}  // namespace BinaryNinja
