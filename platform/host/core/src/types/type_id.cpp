// Deterministic type ids: a name-based UUID (SHA-1 over a fixed namespace, the source and the
// name), so the same definition gets the same id in every run and every view.
#include <array>
#include <cstdint>
#include <string>

#include "fmt/format.h"
#include "types/view_types.h"

namespace bncore {

namespace {

class Sha1 {
public:
  void update(const uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i) {
      block_[fill_++] = data[i];
      if (fill_ == 64) {
        compress();
        fill_ = 0;
      }
    }
    length_ += len;
  }
  void update(const std::string& text) { update(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

  std::array<uint8_t, 20> finish() {
    uint64_t bits = length_ * 8;
    uint8_t pad = 0x80;
    update(&pad, 1);
    uint8_t zero = 0;
    while (fill_ != 56) update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    update(len, 8);
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h_[i] >> (24 - 8 * j));
    return out;
  }

private:
  static uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

  void compress() {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(block_[4 * i]) << 24 | uint32_t(block_[4 * i + 1]) << 16 | uint32_t(block_[4 * i + 2]) << 8 |
             uint32_t(block_[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      uint32_t t = rol(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rol(b, 30);
      b = a;
      a = t;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
  }

  uint32_t h_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  uint8_t block_[64] = {};
  size_t fill_ = 0;
  uint64_t length_ = 0;
};

// Our own namespace for type ids.
constexpr uint8_t kTypeIdNamespace[16] = {0x5a, 0x0b, 0x7e, 0x1d, 0x3c, 0x42, 0x4f, 0x8a,
                                          0x9e, 0x61, 0x27, 0xd4, 0xc0, 0x55, 0x18, 0xb3};

}  // namespace

std::string generate_type_id(const std::string& source, const Name& name) {
  Sha1 sha;
  sha.update(kTypeIdNamespace, sizeof kTypeIdNamespace);
  // The source and each component are length-prefixed, so no two different inputs share bytes.
  auto put = [&](const std::string& text) {
    sha.update(fmt::format("{}:", text.size()));
    sha.update(text);
  };
  put(source);
  for (const auto& c : name.components) put(c);
  auto h = sha.finish();
  h[6] = static_cast<uint8_t>((h[6] & 0x0f) | 0x50);  // version 5
  h[8] = static_cast<uint8_t>((h[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) hex += '-';
    hex += fmt::format("{:02x}", h[i]);
  }
  return hex;
}

}  // namespace bncore
