// The linear view of images built by clang and lld before and after the analysis, in process: the
// text changes exactly where the analysis typed data or added code, and no byte of a typed variable
// is left to a hex dump. A view without typed data keeps the text it always had.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "analysis/analyzer.h"
#include "enhance_run.h"
#include "files.h"
#include "linear_lines.h"
#include "memory_view.h"

namespace {

using namespace BinaryNinja;
using namespace linear_test;

bool touches(const std::vector<Range>& ranges, uint64_t address) {
  for (const Range& r : ranges)
    if (r.contains(address)) return true;
  return false;
}

// Address to the text of that byte in the hex-dump lines.
std::map<uint64_t, std::string> hex_bytes(const std::vector<LinearLine>& lines) {
  std::map<uint64_t, std::string> out;
  for (const LinearLine& l : lines) out.insert(l.shown_bytes.begin(), l.shown_bytes.end());
  return out;
}

// Lines that are not hex dumps, outside `ranges`, with how many times each occurs.
std::map<std::pair<uint64_t, std::string>, int> other_lines(const std::vector<LinearLine>& lines,
                                                            const std::vector<Range>& ranges) {
  std::map<std::pair<uint64_t, std::string>, int> out;
  for (const LinearLine& l : lines)
    if (l.type != HexDumpLineType && !touches(ranges, l.address)) ++out[{l.address, l.text}];
  return out;
}

// Fixtures by their path in the fixture folder.
class AnalysedFixture : public testing::TestWithParam<std::string> {};

TEST_P(AnalysedFixture, TheTextChangesExactlyWhereTheAnalysisTypedDataOrAddedCode) {
  analysis_test::OpenView view(Load(std::string(ZB_FIXTURE_DIR) + "/" + GetParam(), true, "{}"));
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->GetDataVariables().empty()) << "the loader typed data of its own";
  std::set<uint64_t> functions_before;
  for (const auto& f : view->GetAnalysisFunctionList()) functions_before.insert(f->GetStart());
  const std::vector<LinearLine> before = linear_lines(*view);
  for (const LinearLine& l : before) EXPECT_NE(l.type, DataVariableLineType) << l.text;

  std::unique_ptr<analysis_plugin::Analyzer> analyzer = analysis_plugin::Analyzer::from_bv(*view);
  ASSERT_TRUE(analyzer);
  analyzer->run();
  const std::vector<LinearLine> after = linear_lines(*view);

  const std::vector<Range> typed = variable_ranges(*view);
  ASSERT_FALSE(typed.empty());
  EXPECT_EQ(hex_lines_inside(after, typed), std::vector<std::string>{});
  // Every variable opens with a line at its address.
  std::set<uint64_t> variable_lines;
  for (const LinearLine& l : after)
    if (l.type == DataVariableLineType) variable_lines.insert(l.address);
  for (const Range& r : typed) EXPECT_TRUE(variable_lines.count(r.start)) << std::hex << r.start;

  // What changed: the typed bytes and the code of the functions the analysis added.
  std::vector<Range> changed = typed;
  for (const auto& f : view->GetAnalysisFunctionList()) {
    if (functions_before.count(f->GetStart())) continue;
    for (const BNAddressRange& r : f->GetAddressRanges()) changed.push_back({r.start, r.end});
  }
  // Outside them every byte shows the same in a hex dump, every other line is the same, and every
  // whole hex-dump line is one the text had before.
  auto outside = [&](std::map<uint64_t, std::string> bytes) {
    std::erase_if(bytes, [&](const auto& b) { return touches(changed, b.first); });
    return bytes;
  };
  EXPECT_EQ(outside(hex_bytes(after)), outside(hex_bytes(before)));
  EXPECT_EQ(other_lines(after, changed), other_lines(before, changed));
  std::set<std::string> before_texts;
  for (const LinearLine& l : before) before_texts.insert(l.text);
  for (const LinearLine& l : after) {
    if (l.shown_bytes.size() == 16) {
      EXPECT_TRUE(before_texts.count(l.text)) << l.text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Images, AnalysedFixture,
                         testing::Values("pe/library_aarch64.dll", "pe/library_x86_64.dll", "pe/library_i686.dll",
                                         "analysis_pe_runtime/fragments_aarch64.dll",
                                         "analysis_pe_load_config/library_x86_64_0x60.dll",
                                         "analysis_elf/pointers-aarch64-relr.so",
                                         "analysis_elf/pointers-aarch64-aps2.so", "analysis_elf/pointers-armv7-aps2.so",
                                         "analysis_elf/pointers-x86_64-relr.so"),
                         zbtest::file_test_name);

// The text of a view without typed data, byte for byte: hex-dump lines of up to sixteen bytes with
// their printable characters, a function's blank line, header and instructions.
TEST(UntypedView, KeepsItsTextByteForByte) {
  std::vector<uint8_t> bytes;
  for (uint8_t c = 'A'; c <= 'P'; ++c) bytes.push_back(c);
  for (uint8_t b : {0xc0, 0x03, 0x5f, 0xd6}) bytes.push_back(b);  // ret
  for (uint8_t b = 0; b < 7; ++b) bytes.push_back(b);
  analysis_test::MemoryView mem(bytes, on("linux-aarch64"));
  ASSERT_TRUE(mem->CreateUserFunction(mem->GetDefaultPlatform(), 0x10));
  EXPECT_EQ(dump_text(linear_lines(mem.view())),
            "0000000000000000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
            "\n"
            "0000000000000010  void sub_10()\n"
            "0000000000000010  c0 03 5f d6  ret\n"
            "0000000000000014  00 01 02 03 04 05 06                             .......\n");
}

}  // namespace
