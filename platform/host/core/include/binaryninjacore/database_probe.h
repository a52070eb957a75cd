#pragma once
// Telling a database of this host from any other file without opening it as a view: for programs
// that must not replace a user's file with a database.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

// True when `path` names a regular file (links followed) that carries this host's database format
// record. Nothing is loaded and nothing is written; a file that cannot be read answers false.
BINARYNINJACOREAPI bool BNIsDatabaseFile(const char* path);

BN_END_DECLS
