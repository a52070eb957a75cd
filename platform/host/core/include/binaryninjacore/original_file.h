#pragma once
// The bytes a view was made from: the file as it was read when the view was opened, or for a view
// opened from a database, the original file's bytes the database holds. Programs compare them with
// the file now at the original path before they read that file again.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

// The number of bytes the view was made from.
BINARYNINJACOREAPI uint64_t BNGetOriginalFileLength(BNBinaryView* view);
// Copies up to `len` of those bytes from `offset` into `dest`; the result is the number copied
// (0 at or past the end).
BINARYNINJACOREAPI size_t BNReadOriginalFileData(BNBinaryView* view, void* dest, uint64_t offset, size_t len);

BN_END_DECLS
