#pragma once
#include <string>

namespace tools {

// The path of the updated database for the database the core reports as `filename`: the same
// folder, the file name prefixed with "updated_", components joined by '/'. A name without a
// folder gives a name in the current directory.
std::string updated_database_path(const std::string& filename);

}  // namespace tools
