#pragma once
// llvm-dwarfdump's listing of a file read into a tree of entries, so tests can look at what a
// DWARF file holds through an outside reader.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dwptest {

struct Die {
  uint64_t offset = 0;
  std::string tag;  // "DW_TAG_subprogram"
  std::vector<std::pair<std::string, std::string>> attributes;  // "DW_AT_name" -> "(\"main\")" without the brackets
  std::vector<Die> children;

  // The attribute's value as llvm-dwarfdump prints it inside the brackets; null when absent.
  const std::string* get(std::string_view attribute) const;
  bool has(std::string_view attribute) const { return get(attribute) != nullptr; }
  // DW_AT_name without its quotes; empty when absent.
  std::string name() const;
  // The quoted name of the type an attribute refers to ((0x0000002a "int") gives int).
  std::string referenced_name(std::string_view attribute = "DW_AT_type") const;
  // A number value (hexadecimal or decimal) of the attribute.
  std::optional<uint64_t> number(std::string_view attribute) const;

  std::vector<const Die*> children_tagged(std::string_view tag) const;
  // The first direct child with that tag and name.
  const Die* child(std::string_view tag, std::string_view name) const;
  // Every entry below this one (depth first) with that tag.
  std::vector<const Die*> all_tagged(std::string_view tag) const;
  // The first entry below this one with that tag and name.
  const Die* find(std::string_view tag, std::string_view name) const;
};

struct DwarfListing {
  std::string text;       // the whole listing
  std::string format;     // "elf64-x86-64", "Mach-O 64-bit x86-64", "COFF-x86-64", ...
  std::vector<Die> units; // the compilation units
};

// The listing of `path` by llvm-dwarfdump --debug-info.
DwarfListing dwarfdump(const std::string& path);
DwarfListing parse_listing(const std::string& text);

// What llvm-dwarfdump --verify says of `path`.
std::string dwarf_verify(const std::string& path);

}  // namespace dwptest
