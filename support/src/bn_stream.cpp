#include "binaryninja/bn_stream.hpp"

#include <cstring>

namespace binaryninja {

namespace {

// Whether both ends of [address, address + size) are valid offsets of the view.
bool ends_valid(BNBinaryView* view, uint64_t address, uint64_t size) {
  if (size == 0 || address + (size - 1) < address) return false;
  return BNIsValidOffset(view, address) && BNIsValidOffset(view, address + (size - 1));
}

// Copies [address, address + len) whole to `dst`. A read that fails leaves `dst` as it was,
// except a large one over a gap between mapped ends. The host stops at the first unmapped byte,
// so a small read, as nearly all are, goes through a buffer and needs no other question.
bool read_whole(BNBinaryView* view, void* dst, uint64_t address, size_t len) {
  uint8_t buffer[16];
  if (len <= sizeof buffer) {
    if (BNReadViewData(view, buffer, address, len) != len) return false;
    std::memcpy(dst, buffer, len);
    return true;
  }
  return ends_valid(view, address, len) && BNReadViewData(view, dst, address, len) == len;
}

}  // namespace

uint64_t BNStream::size() const { return BNGetViewLength(bv_->GetObject()); }

ZUVO::result<const void*> BNStream::read_at(uint64_t, uint64_t, uint64_t) const {
  return ZUVO::errc::not_supported;
}

ZUVO::ok_error_t BNStream::peek_in(void* dst, uint64_t offset, uint64_t size, uint64_t va) const {
  if (size == 0) return ZUVO::ok();
  if (size > SIZE_MAX) return ZUVO::errc::read_error;
  BNBinaryView* view = bv_->GetObject();
  const auto len = static_cast<size_t>(size);
  // The address is read when both ends of its range are mapped, else the offset. Anything short
  // of the whole range is an error rather than a buffer holding stale bytes.
  if (va != 0) {
    if (read_whole(view, dst, va, len)) return ZUVO::ok();
    if (ends_valid(view, va, size)) return ZUVO::errc::read_error;
  }
  if (!read_whole(view, dst, offset, len)) return ZUVO::errc::read_error;
  return ZUVO::ok();
}

}  // namespace binaryninja
