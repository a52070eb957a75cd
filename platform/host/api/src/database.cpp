#include "binaryninjaapi/database.h"

#include "binaryninjaapi.h"

namespace BinaryNinja {

SaveSettings::SaveSettings() : CoreObject(BNCreateSaveSettings()) {}
SaveSettings::SaveSettings(BNSaveSettings* settings) : CoreObject(settings) {}

bool BinaryView::CreateDatabase(const std::string& path, Ref<SaveSettings> settings) {
  return BNCreateDatabase(handle_, path.c_str(), settings ? settings->GetObject() : nullptr);
}

}  // namespace BinaryNinja
