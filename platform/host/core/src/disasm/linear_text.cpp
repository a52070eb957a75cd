#include "disasm/linear_text.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "disasm/linear.h"
#include "view/view.h"

namespace bncore {

namespace {
constexpr size_t bytes_text_limit = 32;
}  // namespace

void start_line(const BNBinaryView* view, const DisassemblyOptions& options, Line& line) {
  if (!options.show_address) return;
  const std::string address =
      fmt::format("{:0{}x}", line.address, std::clamp<size_t>(view->address_size, 1, 8) * 2);
  line.tokens.push_back({AddressDisplayToken, address, line.address, line.address});
  line.tokens.push_back({TextToken, "  ", 0, line.address});
}

std::string bytes_text(const BNBinaryView* view, uint64_t address, uint64_t length) {
  std::array<uint8_t, bytes_text_limit> bytes{};
  const size_t want = static_cast<size_t>(std::min<uint64_t>(length, bytes.size()));
  const size_t n = view->memory.read(address, bytes.data(), want);
  std::string text = "{";
  for (size_t i = 0; i < n; ++i) text += fmt::format(" {:02x}", bytes[i]);
  text += length > n ? " ... }" : " }";
  return text;
}

}  // namespace bncore
