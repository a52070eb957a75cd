#pragma once
// Opening files as views, and the relocations the loaders applied.
#include <cstdint>
#include <functional>
#include <string>

#include "binaryninjacore.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class BinaryView;

// A relocation applied to the view: by its loader, or recorded by an analysis that applied it.
struct Relocation {
  uint64_t address = 0;  // view address of the slot
  uint64_t size = 0;     // bytes written
  uint32_t type = 0;     // the file format's relocation type number
  std::string symbolName;
  uint64_t target = 0;   // the value written
  int64_t addend = 0;
};

// Progress of a load (done, total); return false to cancel.
using ProgressFunction = std::function<bool(size_t, size_t)>;

// Opens `path` as a view (see BNLoadFilename). `options` is a JSON object text. Returns null
// when the file cannot be opened; the reason is in the host log.
Ref<BinaryView> Load(const std::string& path, bool update_analysis = true,
                     const std::string& options = "{}", ProgressFunction progress = {});

}  // namespace BinaryNinja
