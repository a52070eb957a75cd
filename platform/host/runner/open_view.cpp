#include "open_view.h"

namespace bnrun {

BinaryNinja::Ref<BinaryNinja::BinaryView> open_view(const std::string& path, bool analysis) {
  // The core picks the loader by the file's contents and logs why when it cannot open it.
  BinaryNinja::Ref<BinaryNinja::BinaryView> view = BinaryNinja::Load(path, analysis, "{}");
  if (!view) BinaryNinja::LogText(ErrorLog, "Cannot open " + path);
  return view;
}

}  // namespace bnrun
