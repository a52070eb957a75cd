#pragma once
// Conversions between core strings and std::string for the API library's sources.
#include <string>
#include <vector>

#include "binaryninjacore.h"

namespace BinaryNinja::detail {

// Takes over a string the core handed out and returns it as std::string.
inline std::string take_string(char* text) {
  std::string out = text ? text : "";
  BNFreeString(text);
  return out;
}

// Takes over a string list the core handed out.
inline std::vector<std::string> take_string_list(char** texts, size_t count) {
  std::vector<std::string> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.emplace_back(texts[i] ? texts[i] : "");
  BNFreeStringList(texts, count);
  return out;
}

}  // namespace BinaryNinja::detail
