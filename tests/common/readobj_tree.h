#pragma once
// Runs llvm-readobj (or another LLVM tool) on a file and reads its nested "Key: Value" output
// into a tree, so tests can compare the parsers with an outside oracle.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.h"

namespace zbtest {

struct Node {
  std::string name;
  std::string header;  // text after the bracket on the opening line, e.g. "(0x2022)"
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::string> items;  // lines without a key
  std::vector<Node> children;

  const std::string* get(std::string_view key) const {
    for (const auto& [k, v] : fields) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  std::vector<std::string> all(std::string_view key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : fields) {
      if (k == key) out.push_back(v);
    }
    return out;
  }
  const Node* child(std::string_view n) const {
    for (const auto& c : children) {
      if (c.name == n) return &c;
    }
    return nullptr;
  }
  std::vector<const Node*> children_named(std::string_view n) const {
    std::vector<const Node*> out;
    for (const auto& c : children) {
      if (c.name == n) out.push_back(&c);
    }
    return out;
  }
  // Depth-first search for the first node of that name.
  const Node* find(std::string_view n) const {
    for (const auto& c : children) {
      if (c.name == n) return &c;
      if (const Node* f = c.find(n)) return f;
    }
    return nullptr;
  }
};

inline Node parse_tree(const std::string& text) {
  Node root;
  std::vector<Node*> stack{&root};
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (line == "}" || line == "]") {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    // "Name {", "Name [", "Name [ (0x..)"
    size_t open = std::string::npos;
    for (size_t i = 0; i + 1 < line.size() + 1; ++i) {
      if ((line[i] == '{' || line[i] == '[') && (i == 0 || line[i - 1] == ' ') &&
          (i + 1 == line.size() || (line[i + 1] == ' ' && i + 2 < line.size() && line[i + 2] == '('))) {
        open = i;
        break;
      }
    }
    if (open != std::string::npos && line.find(": ") == std::string::npos) {
      Node child;
      child.name = trim(std::string_view(line).substr(0, open));
      child.header = trim(std::string_view(line).substr(open + 1));
      stack.back()->children.push_back(std::move(child));
      stack.push_back(&stack.back()->children.back());
      continue;
    }
    size_t colon = line.find(": ");
    if (colon != std::string::npos) {
      stack.back()->fields.emplace_back(line.substr(0, colon), trim(std::string_view(line).substr(colon + 2)));
    } else if (!line.empty() && line.back() == ':') {
      stack.back()->fields.emplace_back(line.substr(0, line.size() - 1), "");
    } else {
      stack.back()->items.push_back(line);
    }
    if (end == text.size()) break;
  }
  return root;
}

inline Node readobj(const std::string& tool, const std::string& args, const std::string& path) {
  return parse_tree(run_command(tool + " " + args + " " + quoted(path) + " 2>/dev/null"));
}

// The number in an oracle value: the last "(0x..)" when there is one, else the value itself
// (hexadecimal with 0x, decimal otherwise).
inline std::optional<uint64_t> number(std::string_view v) {
  size_t p = v.rfind("(0x");
  std::string_view digits = v;
  int base = 10;
  if (p != std::string_view::npos) {
    size_t close = v.find(')', p);
    digits = v.substr(p + 3, close == std::string_view::npos ? std::string_view::npos : close - p - 3);
    base = 16;
  } else if (v.starts_with("0x") || v.starts_with("0X")) {
    digits = v.substr(2);
    base = 16;
  }
  if (digits.empty()) return std::nullopt;
  uint64_t out = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0 || d >= base) return std::nullopt;
    out = out * uint64_t(base) + uint64_t(d);
  }
  return out;
}

inline uint64_t num(const Node& node, std::string_view key) {
  const std::string* v = node.get(key);
  if (!v) return ~uint64_t{0};
  return number(*v).value_or(~uint64_t{0} - 1);
}

// The value's text before any " (..)" suffix.
inline std::string text_of(const std::string& v) {
  size_t p = v.find(" (");
  return p == std::string::npos ? v : v.substr(0, p);
}

}  // namespace zbtest
