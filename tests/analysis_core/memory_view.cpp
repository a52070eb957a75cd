#include "memory_view.h"

namespace analysis_test {

MemoryView::MemoryView(const std::vector<uint8_t>& bytes, const Options& options) {
  file_ = BNCreateFileMetadata();
  if (options.filename) BNSetFilename(file_, options.filename->c_str());
  if (options.original) BNSetOriginalFilename(file_, options.original->c_str());
  view_ = new BinaryNinja::BinaryView(BNCreateRawViewFromData(file_, bytes.data(), bytes.size()));
  if (!options.platform.empty()) {
    BinaryNinja::Ref<BinaryNinja::Platform> platform = BinaryNinja::Platform::GetByName(options.platform);
    if (platform) {
      BNSetDefaultPlatform(view_->GetObject(), platform->GetObject());
      BNSetDefaultArchitecture(view_->GetObject(), platform->GetArchitecture()->GetObject());
    }
  }
}

MemoryView::~MemoryView() {
  view_ = nullptr;
  BNCloseFile(file_);
  BNFreeFileMetadata(file_);
}

}  // namespace analysis_test
