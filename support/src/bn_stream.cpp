#include "binaryninja/bn_stream.hpp"

namespace binaryninja {

namespace {

// Whether both ends of [address, address + size) are valid offsets of the view.
bool ends_valid(BNBinaryView* view, uint64_t address, uint64_t size) {
  if (size == 0 || address + (size - 1) < address) return false;
  return BNIsValidOffset(view, address) && BNIsValidOffset(view, address + (size - 1));
}

}  // namespace

uint64_t BNStream::size() const { return BNGetViewLength(bv_->GetObject()); }

ZUVO::result<const void*> BNStream::read_at(uint64_t, uint64_t, uint64_t) const {
  return ZUVO::errc::not_supported;
}

ZUVO::ok_error_t BNStream::peek_in(void* dst, uint64_t offset, uint64_t size, uint64_t va) const {
  if (size == 0) return ZUVO::ok();
  BNBinaryView* view = bv_->GetObject();
  uint64_t address;
  if (va != 0 && ends_valid(view, va, size)) {
    address = va;
  } else if (ends_valid(view, offset, size)) {
    address = offset;
  } else {
    return ZUVO::errc::read_error;
  }
  if (size > SIZE_MAX) return ZUVO::errc::read_error;
  // The host stops at the first unmapped byte; anything short of the whole range is an error
  // rather than a buffer holding stale bytes.
  if (BNReadViewData(view, dst, address, static_cast<size_t>(size)) != size) return ZUVO::errc::read_error;
  return ZUVO::ok();
}

}  // namespace binaryninja
