#pragma once
// What tests read back from a view through the core's C interface.
#include <string>
#include <vector>

#include "binaryninjaapi.h"

namespace test_views {

inline std::vector<BNSegmentInfo> segments(BinaryNinja::BinaryView* view) {
  size_t count = 0;
  BNSegmentInfo* list = BNGetSegments(view->GetObject(), &count);
  std::vector<BNSegmentInfo> out(list, list + (list ? count : 0));
  BNFreeSegmentList(list);
  return out;
}

struct SectionInfo {
  std::string name;
  uint64_t start, length;
};

inline std::vector<SectionInfo> sections(BinaryNinja::BinaryView* view) {
  size_t count = 0;
  BNSectionInfo* list = BNGetSections(view->GetObject(), &count);
  std::vector<SectionInfo> out;
  for (size_t i = 0; i < count; ++i) out.push_back({list[i].name, list[i].start, list[i].length});
  BNFreeSectionList(list, count);
  return out;
}

inline const BNSegmentInfo* find_segment(const std::vector<BNSegmentInfo>& segs, uint64_t start) {
  for (const auto& s : segs)
    if (s.start == start) return &s;
  return nullptr;
}

// The symbols of the view with this raw name.
inline std::vector<BinaryNinja::Ref<BinaryNinja::Symbol>> symbols_named(BinaryNinja::BinaryView* view,
                                                                        const std::string& raw) {
  return view->GetSymbolsByRawName(raw);
}

// The raw names of the symbols at `address` (default name space), in the core's order of
// preference.
inline std::vector<std::string> raw_names_at(BinaryNinja::BinaryView* view, uint64_t address) {
  size_t count = 0;
  BNSymbol** list = BNGetSymbolsAtAddress(view->GetObject(), address, &count, nullptr);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    char* name = BNGetSymbolRawName(list[i]);
    out.emplace_back(name);
    BNFreeString(name);
  }
  BNFreeSymbolList(list, count);
  return out;
}

}  // namespace test_views
