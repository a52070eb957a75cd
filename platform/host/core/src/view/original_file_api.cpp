// The C interface to the bytes a view was made from.
#include <algorithm>
#include <cstring>

#include "binaryninjacore/original_file.h"
#include "view/view.h"

extern "C" {

uint64_t BNGetOriginalFileLength(BNBinaryView* view) {
  if (!view) return 0;
  bncore::ViewLock lock(view->lock);
  const auto& bytes = view->memory.file();
  return bytes ? bytes->size() : 0;
}

size_t BNReadOriginalFileData(BNBinaryView* view, void* dest, uint64_t offset, size_t len) {
  if (!view || !dest) return 0;
  bncore::ViewLock lock(view->lock);
  const auto& bytes = view->memory.file();
  if (!bytes || offset >= bytes->size()) return 0;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(len, bytes->size() - offset));
  std::memcpy(dest, bytes->data() + offset, count);
  return count;
}

}  // extern "C"
