#include "loader/database_opens.h"

#include <sqlite3.h>

#include <mutex>

#include "base/regular_file.h"

namespace bncore {

namespace {

// SQLite's "open" system call, as its file layer calls it.
int open_regular_or_directory(const char* path, int flags, int mode) {
  return open_regular(AT_FDCWD, path, flags, static_cast<mode_t>(mode), true);
}

}  // namespace

void database_opens_only_regular_files() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall)
      vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open_regular_or_directory));
  });
}

}  // namespace bncore
