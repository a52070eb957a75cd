#pragma once
// Views for tests. A file holds its view until it is closed, so every view a test opens is closed
// again when the test's handle goes away (keeping leak checkers quiet).
#include <string>
#include <utility>
#include <vector>

#include "binaryninjaapi.h"

namespace test_views {

class OpenView {
public:
  OpenView() = default;
  explicit OpenView(BinaryNinja::Ref<BinaryNinja::BinaryView> view) : view_(std::move(view)) {}
  OpenView(OpenView&&) = default;
  OpenView& operator=(OpenView&& o) noexcept {
    close();
    view_ = std::move(o.view_);
    return *this;
  }
  ~OpenView() { close(); }

  BinaryNinja::BinaryView* operator->() const { return view_.GetPtr(); }
  BinaryNinja::BinaryView* get() const { return view_.GetPtr(); }
  explicit operator bool() const { return bool(view_); }
  operator BinaryNinja::BinaryView*() const { return view_.GetPtr(); }

private:
  void close() {
    if (view_) view_->GetFile()->Close();
    view_ = nullptr;
  }
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

inline OpenView make_raw_view(size_t size = 0x1000) {
  BinaryNinja::Ref<BinaryNinja::FileMetadata> file = new BinaryNinja::FileMetadata();
  std::vector<uint8_t> bytes(size, 0);
  BNBinaryView* view = BNCreateRawViewFromData(file->GetObject(), bytes.data(), bytes.size());
  return OpenView(view ? new BinaryNinja::BinaryView(view) : nullptr);
}

inline OpenView load(const std::string& path, const std::string& options = "{}", bool analysis = false) {
  return OpenView(BinaryNinja::Load(path, analysis, options));
}

}  // namespace test_views
