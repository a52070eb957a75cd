#pragma once
// Views for in-process tests of the analysis code: a raw view over bytes in memory, with an
// optional default platform (and its architecture) and the file names the host reports.
#include <optional>
#include <string>
#include <vector>

#include "binaryninjaapi.h"

namespace analysis_test {

class MemoryView {
public:
  struct Options {
    std::string platform;                 // "" for none
    std::optional<std::string> filename;  // the name the host reports for the view's file
    std::optional<std::string> original;  // the original file on disk
  };
  explicit MemoryView(const std::vector<uint8_t>& bytes, const Options& options);
  explicit MemoryView(size_t size = 0x4000) : MemoryView(std::vector<uint8_t>(size, 0), Options{}) {}
  ~MemoryView();
  MemoryView(const MemoryView&) = delete;
  MemoryView& operator=(const MemoryView&) = delete;

  BinaryNinja::BinaryView& view() { return *view_; }
  BinaryNinja::BinaryView* operator->() { return view_.GetPtr(); }

private:
  BNFileMetadata* file_ = nullptr;
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

}  // namespace analysis_test
