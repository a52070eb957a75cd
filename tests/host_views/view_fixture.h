#pragma once
// A raw view over a few zero bytes for tests that need a view but no file format.
#include <vector>

#include "binaryninjaapi.h"

namespace test_views {

inline BinaryNinja::Ref<BinaryNinja::BinaryView> make_raw_view(size_t size = 0x1000) {
  BinaryNinja::Ref<BinaryNinja::FileMetadata> file = new BinaryNinja::FileMetadata();
  std::vector<uint8_t> bytes(size, 0);
  BNBinaryView* view = BNCreateRawViewFromData(file->GetObject(), bytes.data(), bytes.size());
  return view ? new BinaryNinja::BinaryView(view) : nullptr;
}

}  // namespace test_views
