// The host's analysis decodes code only from bytes the file backs: a function placed in the zeros
// past a segment's file size (a huge uninitialised area in a damaged file) gets no blocks there,
// instead of one walk over the whole area per function. Checked on the fixtures and on the kept
// loader findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "binaryninjaapi.h"

namespace {

namespace fs = std::filesystem;
using namespace BinaryNinja;

std::vector<BNSegmentInfo> segments(BinaryView& view) {
  size_t count = 0;
  BNSegmentInfo* list = BNGetSegments(view.GetObject(), &count);
  std::vector<BNSegmentInfo> out(list, list + (list ? count : 0));
  BNFreeSegmentList(list);
  return out;
}

bool file_backed(const std::vector<BNSegmentInfo>& segs, uint64_t address) {
  return std::any_of(segs.begin(), segs.end(), [&](const BNSegmentInfo& s) {
    return address >= s.start && address - s.start < std::min(s.data_length, s.length);
  });
}

std::vector<fs::path> inputs() {
  std::vector<fs::path> files;
  for (const char* dir : {ZB_FIXTURE_DIR "/elf", ZB_FIXTURE_DIR "/pe", ZB_FIXTURE_DIR "/macho", ZB_FIXTURE_DIR "/coff",
                          ZB_SOURCE_DIR "/tests/fuzz/regressions/host_loader_fuzzer"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(HostAnalysisCode, BlocksStartInFileBackedBytes) {
  const auto files = inputs();
  ASSERT_FALSE(files.empty());
  size_t blocks_seen = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    Ref<BinaryView> view = Load(file.string(), true);
    if (!view) continue;
    const auto segs = segments(*view);
    for (const auto& function : view->GetAnalysisFunctionList()) {
      for (const auto& block : function->GetBasicBlocks()) {
        EXPECT_TRUE(file_backed(segs, block->GetStart())) << std::hex << "block at 0x" << block->GetStart();
        ++blocks_seen;
      }
    }
    view->GetFile()->Close();
  }
  EXPECT_GT(blocks_seen, 0u);  // the fixtures do hold code
}

}  // namespace
