// The 16-byte magic at the start of a dyld shared cache: "dyld_v1" followed by the architecture
// name right-aligned with blanks, e.g. "dyld_v1   arm64\0".
#include <array>
#include <string_view>

#include "zuvo/dsc.hpp"

namespace ZUVO::dsc {

namespace {

constexpr std::string_view kMagic = "dyld_v1";
constexpr size_t kMagicField = 16;
constexpr std::string_view kArchitectures[] = {"i386",   "x86_64", "x86_64h", "armv5",  "armv6",
                                               "armv7",  "armv7f", "armv7k",  "armv7s", "arm64",
                                               "arm64e", "arm64_32"};

std::string read_architecture(BinaryStream& stream) {
  const uint64_t saved = stream.pos();
  std::array<char, kMagicField> field{};
  const bool read = stream.size() >= kMagicField && stream.peek_in(field.data(), 0, field.size());
  stream.setpos(saved);
  if (!read) return {};
  std::string_view text(field.data(), field.size());
  if (!text.starts_with(kMagic)) return {};
  // Blank padding, the name, then NUL bytes to the end of the field.
  size_t at = kMagic.size();
  if (at >= text.size() || text[at] != ' ') return {};
  while (at < text.size() && text[at] == ' ') ++at;
  const size_t name_start = at;
  while (at < text.size() && text[at] != '\0') ++at;
  if (at >= text.size()) return {};  // the field must end with a NUL
  std::string_view name = text.substr(name_start, at - name_start);
  for (size_t k = at; k < text.size(); ++k) {
    if (text[k] != '\0') return {};
  }
  for (std::string_view arch : kArchitectures) {
    if (name == arch) return std::string(name);
  }
  return {};
}

}  // namespace

bool is_shared_cache(BinaryStream& stream) { return !read_architecture(stream).empty(); }

std::string architecture(BinaryStream& stream) { return read_architecture(stream); }

}  // namespace ZUVO::dsc
