#pragma once
// Reads what llvm-dwarfdump prints for a file's .debug_info into a tree of entries, so tests can
// check the entries and attributes an outside reader finds.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zbtest::dwarf {

struct DumpedEntry {
  std::string tag;  // "DW_TAG_member"
  std::vector<std::pair<std::string, std::string>> attributes;  // "DW_AT_name" -> "\"x\""
  std::vector<DumpedEntry> children;

  // The printed value of an attribute (without the parentheses around it); empty when absent.
  std::string attribute(std::string_view name) const;
  bool has(std::string_view name) const;
  // DW_AT_name without its quotes.
  std::string name() const;
  // The first entry below this one, at any depth, with this tag and name.
  const DumpedEntry* find(std::string_view tag_name, std::string_view entry_name) const;
  const DumpedEntry* child(std::string_view tag_name, std::string_view entry_name) const;
};

// The compile units of `path` as llvm-dwarfdump shows them.
std::vector<DumpedEntry> dump_units(const std::string& path);

// What `llvm-dwarfdump --verify` prints for `path`.
std::string verify(const std::string& path);

}  // namespace zbtest::dwarf
