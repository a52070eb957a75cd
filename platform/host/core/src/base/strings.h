#pragma once
// Heap strings and string lists handed across the C interface.
#include <string>
#include <string_view>
#include <vector>

namespace bncore {

// A malloc'd NUL-terminated copy, released by BNFreeString.
char* alloc_string(std::string_view text);
// A malloc'd array of malloc'd strings, released by BNFreeStringList.
char** alloc_string_list(const std::vector<std::string>& texts, size_t* count);
// A C string as std::string; null gives the empty string.
inline std::string from_c(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace bncore
