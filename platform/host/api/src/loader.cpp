#include "binaryninjaapi/loader.h"

#include "binaryninjaapi/binaryview.h"

namespace BinaryNinja {

namespace {
bool call_progress(void* ctxt, size_t done, size_t total) {
  const auto* fn = static_cast<const ProgressFunction*>(ctxt);
  try {
    return (*fn)(done, total);
  } catch (...) {
    return false;  // a throwing callback cancels the load rather than unwinding through the core
  }
}
}  // namespace

Ref<BinaryView> Load(const std::string& path, bool update_analysis, const std::string& options,
                     ProgressFunction progress) {
  BNBinaryView* view = BNLoadFilename(path.c_str(), update_analysis, options.c_str(),
                                      progress ? call_progress : nullptr, progress ? &progress : nullptr);
  return view ? new BinaryView(view) : nullptr;
}

}  // namespace BinaryNinja
