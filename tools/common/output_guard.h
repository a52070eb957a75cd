#pragma once
#include <string>

namespace tools {

// Whether the database made from `target` may be written to `output`: never over the input itself (the
// same file however it is named: links, relative paths) and never over an existing file that is
// not a database of this host. Otherwise logs why and returns false. A new output, or an existing
// database, may be written.
bool may_write_database(const std::string& target, const std::string& output);

}  // namespace tools
