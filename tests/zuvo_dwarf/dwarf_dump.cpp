#include "dwarf_dump.hpp"

#include <sstream>

#include "commands.h"

namespace zbtest::dwarf {

std::string DumpedEntry::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes)
    if (key == name) return value;
  return {};
}

bool DumpedEntry::has(std::string_view name) const {
  for (const auto& attribute : attributes)
    if (attribute.first == name) return true;
  return false;
}

std::string DumpedEntry::name() const {
  std::string value = attribute("DW_AT_name");
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

const DumpedEntry* DumpedEntry::child(std::string_view tag_name, std::string_view entry_name) const {
  for (const DumpedEntry& entry : children)
    if (entry.tag == tag_name && entry.name() == entry_name) return &entry;
  return nullptr;
}

const DumpedEntry* DumpedEntry::find(std::string_view tag_name, std::string_view entry_name) const {
  if (const DumpedEntry* found = child(tag_name, entry_name)) return found;
  for (const DumpedEntry& entry : children)
    if (const DumpedEntry* found = entry.find(tag_name, entry_name)) return found;
  return nullptr;
}

namespace {

// "(value)" -> "value"; a multi-line value keeps its line breaks.
std::string unwrap(std::string text) {
  text = trim(text);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

std::vector<DumpedEntry> dump_units(const std::string& path) {
  const std::string text = run_command(std::string(LLVM_DWARFDUMP) + " --debug-info " + quoted(path) + " 2>&1");
  std::vector<DumpedEntry> units;
  std::vector<DumpedEntry*> open;  // the entry at each depth
  DumpedEntry* last = nullptr;
  std::string* value = nullptr;    // the attribute that continuation lines extend
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("0x", 0) == 0 && line.find(": ") != std::string::npos && line.find("Compile Unit") == std::string::npos) {
      const size_t colon = line.find(": ");
      const size_t tag_at = line.find_first_not_of(' ', colon + 1);
      const size_t depth = (tag_at - colon - 2) / 2;
      const std::string tag = trim(line.substr(tag_at));
      value = nullptr;
      if (tag == "NULL") continue;
      DumpedEntry entry;
      entry.tag = tag;
      if (depth == 0) {
        units.push_back(entry);
        open.assign(1, &units.back());
        last = &units.back();
        continue;
      }
      if (depth > open.size()) continue;  // malformed: a child without its parent
      open.resize(depth);
      open.back()->children.push_back(entry);
      last = &open.back()->children.back();
      open.push_back(last);
      continue;
    }
    const std::string trimmed = trim(line);
    if (last != nullptr && trimmed.rfind("DW_AT_", 0) == 0) {
      const size_t split = trimmed.find_first_of(" \t");
      last->attributes.emplace_back(trimmed.substr(0, split), split == std::string::npos ? "" : trimmed.substr(split));
      value = &last->attributes.back().second;
      continue;
    }
    if (value != nullptr && !trimmed.empty()) {
      *value += "\n" + trimmed;
      continue;
    }
    value = nullptr;
  }
  for (DumpedEntry& unit : units) {
    std::vector<DumpedEntry*> pending{&unit};
    while (!pending.empty()) {
      DumpedEntry* entry = pending.back();
      pending.pop_back();
      for (auto& attribute : entry->attributes) attribute.second = unwrap(attribute.second);
      for (DumpedEntry& child : entry->children) pending.push_back(&child);
    }
  }
  return units;
}

std::string verify(const std::string& path) {
  return run_command(std::string(LLVM_DWARFDUMP) + " --verify " + quoted(path) + " 2>&1");
}

}  // namespace zbtest::dwarf
