// SQLite opens a database, and the journal files beside it, by name itself. Every file it opens
// in this process must be a regular file or a directory (it opens the directory to sync it): a
// FIFO or a device put in place of a database, or beside it as its journal, is refused instead of
// making the reader wait or read without end. The open is SQLite's own system-call slot, so the
// check is made on what was actually opened and cannot be raced.
#include <sqlite3.h>

#include <cstring>

#include "base/regular_file.h"

namespace bncore {

namespace {

int open_regular_or_directory(const char* path, int flags, int mode) {
  // Its source of random seeds, a device that never blocks.
  if (std::strcmp(path, "/dev/urandom") == 0) return ::open(path, flags, mode);
  return open_regular(AT_FDCWD, path, flags, static_cast<mode_t>(mode), true);
}

bool install() {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall) return false;
  return vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open_regular_or_directory)) ==
         SQLITE_OK;
}

// Installed as the core is loaded, before any thread of the process can open a database.
[[maybe_unused]] const bool g_installed = install();

}  // namespace

}  // namespace bncore
