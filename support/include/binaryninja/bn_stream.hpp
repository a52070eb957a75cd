#pragma once
// A format-library stream over the bytes of a view: positions are view addresses.
#include <cstdint>

#include "binaryninjaapi.h"
#include "zuvo/stream.hpp"

namespace binaryninja {

class BNStream : public ZUVO::BinaryStream {
public:
  // The view must outlive the stream. Position 0, no byte swapping.
  explicit BNStream(BinaryNinja::BinaryView& view) : bv_(&view) {}
  ~BNStream() override = default;

  // The view's length (end minus start address).
  uint64_t size() const override;
  // The view's bytes are not in one buffer: always ZUVO::errc::not_supported.
  ZUVO::result<const void*> read_at(uint64_t offset, uint64_t size, uint64_t va = 0) const override;
  // Copies `size` bytes at view address `va` (when non-zero and both ends are mapped) or else at
  // `offset`. The whole range must be delivered: a range whose ends are mapped but which crosses
  // an unmapped gap, or a read the view answers short, is a read error (errc::read_error).
  ZUVO::ok_error_t peek_in(void* dst, uint64_t offset, uint64_t size, uint64_t va = 0) const override;

private:
  BinaryNinja::BinaryView* bv_;
};

}  // namespace binaryninja
