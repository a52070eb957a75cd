// analysis-summary: what an analysis added to a database, read through the host API from the
// database before and the database after it. Prints one line:
//   functions=N data_variables=N relocated_slots=N
// functions: function starts only the second database has; data_variables: addresses whose data
// variable is new or has another type; relocated_slots: address-sized slots whose bytes differ
// (the analysis writes bytes only when it applies a relocation).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "tool_log.h"

namespace {

using BinaryNinja::BinaryView;
using BinaryNinja::Ref;

std::set<uint64_t> function_starts(BinaryView& view) {
  std::set<uint64_t> starts;
  for (const auto& function : view.GetAnalysisFunctionList()) starts.insert(function->GetStart());
  return starts;
}

std::map<uint64_t, std::string> data_variables(BinaryView& view) {
  std::map<uint64_t, std::string> out;
  for (const auto& [address, variable] : view.GetDataVariables())
    out[address] = variable.type.GetValue() ? variable.type.GetValue()->GetString() : "";
  return out;
}

// Address ranges the view maps (its segments), in address order.
std::vector<std::pair<uint64_t, uint64_t>> mapped_ranges(BinaryView& view) {
  size_t count = 0;
  BNSegmentInfo* segments = BNGetSegments(view.GetObject(), &count);
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (size_t i = 0; i < count; ++i) ranges.emplace_back(segments[i].start, segments[i].start + segments[i].length);
  BNFreeSegmentList(segments);
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

// Slots of the address size with at least one differing byte, counted once each.
size_t changed_slots(BinaryView& before, BinaryView& after) {
  constexpr uint64_t kChunk = 1 << 16;
  const uint64_t slot = std::max<size_t>(after.GetAddressSize(), 1);
  size_t count = 0;
  uint64_t next_free = 0;  // the first address not inside a slot already counted
  for (const auto& [start, end] : mapped_ranges(after)) {
    for (uint64_t at = start; at < end; at += kChunk) {
      const uint64_t length = std::min(kChunk, end - at);
      const std::vector<uint8_t> a = before.ReadBuffer(at, length), b = after.ReadBuffer(at, length);
      for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i] || at + i < next_free) continue;
        ++count;
        next_free = at + i + slot;
      }
    }
  }
  return count;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    tools::log().error("Usage: {} <before>.bndb <after>.bndb", argv[0]);
    return 1;
  }
  Ref<BinaryView> before = BinaryNinja::Load(argv[1], false);
  Ref<BinaryView> after = BinaryNinja::Load(argv[2], false);
  if (!before || !after) {
    tools::log().error("Can't load: {}", before ? argv[2] : argv[1]);
    return 1;
  }

  const std::set<uint64_t> functions_before = function_starts(*before);
  size_t functions = 0;
  for (uint64_t start : function_starts(*after)) functions += !functions_before.count(start);

  const std::map<uint64_t, std::string> variables_before = data_variables(*before);
  size_t variables = 0;
  for (const auto& [address, type] : data_variables(*after)) {
    const auto it = variables_before.find(address);
    variables += it == variables_before.end() || it->second != type;
  }

  std::printf("functions=%zu data_variables=%zu relocated_slots=%zu\n", functions, variables,
              changed_slots(*before, *after));
  before->GetFile()->Close();
  after->GetFile()->Close();
  return 0;
}
