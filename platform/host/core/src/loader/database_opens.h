#pragma once
// SQLite opens the database it is given, and its journal files, by name itself. After this call
// every file it opens must be a regular file or a directory (SQLite opens the directory to sync
// it): a FIFO or a device put in place of a database or beside it as its journal is refused
// instead of making the reader wait or read without end.
namespace bncore {

// Takes effect once per process; later calls do nothing. Call before SQLite opens a file a user
// named.
void database_opens_only_regular_files();

}  // namespace bncore
