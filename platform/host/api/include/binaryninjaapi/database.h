#pragma once
// Databases: saving a view with BinaryView::CreateDatabase; opening one goes through Load.
#include <string>

#include "binaryninjacore.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

// Options of a database save; a default object saves everything.
class SaveSettings : public CoreObject<BNSaveSettings, BNNewSaveSettingsReference, BNFreeSaveSettings> {
public:
  SaveSettings();
  explicit SaveSettings(BNSaveSettings* settings);
};

// True when `path` is a regular file that carries this host's database format record.
bool IsDatabaseFile(const std::string& path);

}  // namespace BinaryNinja
