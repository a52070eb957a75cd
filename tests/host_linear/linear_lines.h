#pragma once
// The linear view of a view walked the way the dump program walks it, keeping what the tests look
// at: each line's type, address and text, and the bytes its hex-dump tokens show.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binaryninjaapi.h"
#include "memory_view.h"

namespace linear_test {

struct LinearLine {
  BNLinearDisassemblyLineType type = BlankLineType;
  uint64_t address = 0;
  std::string text;                     // the tokens' texts, concatenated
  std::vector<std::pair<uint64_t, std::string>> shown_bytes;  // its hex-dump bytes: address, text
};

std::vector<LinearLine> linear_lines(BinaryNinja::BinaryView& view);

// Options of a view in memory with the default platform `platform`.
analysis_test::MemoryView::Options on(const std::string& platform);

// The dump text: every line's text followed by a line feed.
std::string dump_text(const std::vector<LinearLine>& lines);

// The text of the lines with `first` <= address < `end`.
std::vector<std::string> texts_between(const std::vector<LinearLine>& lines, uint64_t first, uint64_t end);

// The address column of a view with addresses of `address_size` bytes: two hexadecimal digits a
// byte, then two blanks.
std::string at(uint64_t address, size_t address_size = 8);

// Half-open address ranges [start, end).
struct Range {
  uint64_t start = 0, end = 0;
  bool contains(uint64_t address) const { return start <= address && address < end; }
};

// The bytes a data variable of `type` covers, named types looked up in `view` (the test's own
// reading of a type's width: a reference is as wide as what it names, an array is its count times
// its element's width).
uint64_t covered_width(BinaryNinja::BinaryView& view, BinaryNinja::Ref<BinaryNinja::Type> type);

// Every data variable of the view as the range of bytes its type covers (at least one byte).
std::vector<Range> variable_ranges(BinaryNinja::BinaryView& view);

// Lines of a hex dump that start inside one of `ranges`, as text for a failure message.
std::vector<std::string> hex_lines_inside(const std::vector<LinearLine>& lines, const std::vector<Range>& ranges);

}  // namespace linear_test
