#pragma once
// Bytes written over a view's memory, kept as maximal runs of consecutive addresses: a table of
// pointers written slot by slot stays one run instead of one map node per byte.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace bncore {

class WrittenBytes {
public:
  // Records `len` bytes at `address` (the range must not wrap around the address space).
  void write(uint64_t address, const uint8_t* data, size_t len);
  // Copies the written bytes that fall in [address, address + len) over `out`.
  void apply(uint64_t address, uint8_t* out, size_t len) const;
  // The first written address at or after `address`.
  std::optional<uint64_t> next_at_or_after(uint64_t address) const;

  bool empty() const { return runs_.empty(); }
  // Number of written bytes.
  size_t size() const { return size_; }
  // Start address -> bytes; runs neither overlap nor touch.
  const std::map<uint64_t, std::vector<uint8_t>>& runs() const { return runs_; }

private:
  std::map<uint64_t, std::vector<uint8_t>> runs_;
  size_t size_ = 0;
};

}  // namespace bncore
