#pragma once
// Holding the C parser to regular files. libclang opens the header and every file it includes by
// itself, through no hook of its interface, and would wait on a FIFO until the parse's time runs
// out or read a device such as /dev/zero until memory does. So, in the process that parses, each
// open call of the parsing threads is handed to a watching thread: it opens the file itself
// without waiting, checks what the opened descriptor is, and passes the descriptor on or refuses
// the call.
#include <string>

namespace bncore {

// From now on the calling thread, and every thread it starts, opens only regular files and
// directories; any other open fails with EACCES. It cannot be undone: only for a process that
// does nothing else afterwards (the parser's child process). False when the system offers no way
// to watch the opens; they then go unchecked.
bool open_only_regular_files();

// The first path whose open was refused, as the caller spelled it; empty when none was.
std::string refused_open();

}  // namespace bncore
