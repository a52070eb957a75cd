#include "binaryninjaapi.h"

namespace BinaryNinja {

uint64_t BinaryView::GetOriginalFileLength() const { return BNGetOriginalFileLength(handle_); }

size_t BinaryView::ReadOriginalFile(void* dest, uint64_t offset, size_t len) const {
  return BNReadOriginalFileData(handle_, dest, offset, len);
}

}  // namespace BinaryNinja
