#pragma once
// Databases (.bndb): a view saved together with the original file's bytes. Opening one (through
// the loader, BNLoadFilename) gives back the view as it was saved, even when the original file is
// gone; the file metadata then names the database, and its original file name the binary.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

// Options of a save (none are needed yet: a default object saves everything).
BINARYNINJACOREAPI BNSaveSettings* BNCreateSaveSettings(void);
BINARYNINJACOREAPI BNSaveSettings* BNNewSaveSettingsReference(BNSaveSettings* settings);
BINARYNINJACOREAPI void BNFreeSaveSettings(BNSaveSettings* settings);

// Saves the view at `path` (settings may be null). The file is written to a temporary beside the
// target and renamed into place: a failed save leaves any file at `path` as it was and nothing
// else behind. On success the view's file is known by `path`. False (and a host-log message) on
// failure, for instance when the directory does not exist.
BINARYNINJACOREAPI bool BNCreateDatabase(BNBinaryView* view, const char* path, BNSaveSettings* settings);

BN_END_DECLS
