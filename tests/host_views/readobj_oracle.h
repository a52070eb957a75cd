#pragma once
// Runs llvm-readobj on a file and reads the blocks of its default (LLVM-style) output, so that
// tests compare the view with what an outside tool reads from the same file.
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"

namespace test_views {

using zbtest::run_command;
using zbtest::trim;

// One "Name {" block: its "Key: Value" lines (the block's own, not those of nested blocks), and
// bare words on their own line (e.g. "Extern" in Mach-O symbols).
struct ReadobjBlock {
  std::map<std::string, std::string> fields;
  std::vector<std::string> words;
  std::string parent;  // the line that opened the enclosing block ("Section (6) .rela.dyn {")
  std::vector<std::pair<std::string, std::string>> entries;  // every "Key: Value" line, in order

  std::vector<std::string> all(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : entries)
      if (k == key) out.push_back(v);
    return out;
  }

  std::string get(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  }
  bool has_word(const std::string& word) const {
    for (const auto& w : words)
      if (w == word) return true;
    return false;
  }
  // The leading number of a field ("0x15F0", "1516", "Global (0x1)" -> the value in brackets).
  uint64_t number(const std::string& key) const {
    const std::string v = get(key);
    const auto open = v.rfind("(0x");
    if (open != std::string::npos) return std::strtoull(v.c_str() + open + 1, nullptr, 16);
    return std::strtoull(v.c_str(), nullptr, 0);
  }
  // The text before " (" ("Name: add_numbers (10)" -> "add_numbers").
  std::string text(const std::string& key) const {
    const std::string v = get(key);
    const auto cut = v.rfind(" (");
    return cut == std::string::npos ? v : v.substr(0, cut);
  }
};

inline std::string readobj(const std::string& options, const std::string& path) {
  return run_command(std::string(LLVM_READOBJ) + " " + options + " " + zbtest::quoted(path) + " 2>/dev/null");
}

// Every block opened by a line "<name> {" (at any depth), optionally only inside a list opened by
// a line "<within> [". A nested list such as "Flags [ (0x5)" is kept as the field "Flags" with
// the text after its name, so number("Flags") gives the flag bits.
inline std::vector<ReadobjBlock> readobj_blocks(const std::string& text, const std::string& name,
                                                const std::string& within = "") {
  std::vector<ReadobjBlock> out;
  std::istringstream in(text);
  std::string line;
  int depth = 0;
  int block_depth = -1;   // depth inside the block being read
  int within_depth = -1;  // depth inside the wanted list
  std::vector<std::string> open_lines;
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.empty()) continue;
    if (t == "}" || t == "]") {
      if (block_depth >= 0 && depth == block_depth) block_depth = -1;
      if (within_depth >= 0 && depth == within_depth) within_depth = -1;
      --depth;
      if (!open_lines.empty()) open_lines.pop_back();
      continue;
    }
    const bool opens = t.back() == '{' || t.back() == '[' ||
                       (t.find(" [ (") != std::string::npos && t.back() != ']');
    if (block_depth >= 0 && depth == block_depth) {
      auto& block = out.back();
      if (opens) {
        const auto cut = t.find_first_of("{[");
        block.fields[trim(t.substr(0, cut))] = trim(t.substr(cut));
      } else if (const auto colon = t.find(": "); colon != std::string::npos) {
        block.fields[t.substr(0, colon)] = t.substr(colon + 2);
        block.entries.emplace_back(t.substr(0, colon), t.substr(colon + 2));
      } else if (t.back() == ':') {
        block.fields[t.substr(0, t.size() - 1)] = "";
      } else {
        block.words.push_back(t);
      }
    }
    if (opens) {
      const std::string head = trim(t.substr(0, t.find_first_of("{[")));
      ++depth;
      open_lines.push_back(t);
      if (!within.empty() && head == within && t.back() == '[' && within_depth < 0) within_depth = depth;
      if (block_depth < 0 && head == name && t.back() == '{' && (within.empty() || within_depth >= 0)) {
        out.emplace_back();
        out.back().parent = open_lines.size() < 2 ? std::string() : open_lines[open_lines.size() - 2];
        block_depth = depth;
      }
    }
  }
  return out;
}

}  // namespace test_views
