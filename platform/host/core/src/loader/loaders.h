#pragma once
// The file-format loaders. Each builds a view over the file's bytes (segments at their addresses,
// sections, image base, entry point, default architecture and platform, the file's symbols) or
// returns null with `error` saying why the file cannot be loaded as that format.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "view/view.h"

namespace bncore {

struct LoadOptions {
  std::string architecture;  // the fat Mach-O slice to load ("x86_64", "aarch64"...); empty: first
};

struct LoadRequest {
  std::string path;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  Rc<BNFileMetadata> file;
  LoadOptions options;
};

Rc<BNBinaryView> load_elf(const LoadRequest& request, std::string& error);
Rc<BNBinaryView> load_pe(const LoadRequest& request, std::string& error);
Rc<BNBinaryView> load_macho(const LoadRequest& request, std::string& error);
Rc<BNBinaryView> load_coff(const LoadRequest& request, std::string& error);

}  // namespace bncore
