#pragma once
// A raw view over bytes in memory, mapped at address 0, for tests of code that reads views.
#include <optional>
#include <string>
#include <vector>

#include "binaryninjaapi.h"

namespace support_formats_test {

class RawView {
public:
  // `original`, when given, is recorded as the file the view was opened from; the view's bytes
  // need not be that file's.
  explicit RawView(const std::vector<uint8_t>& bytes, const std::optional<std::string>& original = {}) {
    file_ = BNCreateFileMetadata();
    if (original) BNSetOriginalFilename(file_, original->c_str());
    view_ = new BinaryNinja::BinaryView(BNCreateRawViewFromData(file_, bytes.data(), bytes.size()));
  }
  ~RawView() {
    view_ = nullptr;
    BNCloseFile(file_);
    BNFreeFileMetadata(file_);
  }
  RawView(const RawView&) = delete;
  RawView& operator=(const RawView&) = delete;

  BinaryNinja::BinaryView& view() { return *view_; }

private:
  BNFileMetadata* file_ = nullptr;
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

}  // namespace support_formats_test
