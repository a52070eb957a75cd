#include "open_view.h"

namespace bnrun {

BinaryNinja::Ref<BinaryNinja::BinaryView> open_view(const std::string& path, bool /*analysis*/) {
  BinaryNinja::Ref<BinaryNinja::FileMetadata> file = new BinaryNinja::FileMetadata();
  BNBinaryView* view = BNCreateRawViewFromFile(file->GetObject(), path.c_str());
  if (!view) {
    BinaryNinja::LogText(ErrorLog, "Cannot open " + path);
    return nullptr;
  }
  return new BinaryNinja::BinaryView(view);
}

}  // namespace bnrun
