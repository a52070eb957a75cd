// The C interface that tells whether a file is a database of this host.
#include <sys/stat.h>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/database_probe.h"
#include "database/schema.h"
#include "database/sqlite.h"

namespace bncore {
namespace {

// Only a regular file is handed to SQLite: a FIFO or a device would block it or never end.
bool is_regular_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool has_format_record(const std::string& path) {
  try {
    SqliteConnection db(path, false, 10);
    auto s = db.prepare("SELECT value FROM meta WHERE key = 'format'");
    return s.step() && s.text(0) == kDatabaseFormat;
  } catch (const DatabaseError&) {
    return false;  // not SQLite, no format record, or unreadable
  }
}

}  // namespace
}  // namespace bncore

using namespace bncore;

extern "C" {

bool BNIsDatabaseFile(const char* path) {
  const std::string p = from_c(path);
  if (p.empty()) return false;
  return BN_GUARD(is_regular_file(p) && has_format_record(p), false);
}

}  // extern "C"
