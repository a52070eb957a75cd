#pragma once
// One libclang translation unit parsed for a platform's target: clang's own resource headers and
// a few small hosted headers of ours stand in for a C library (none of the build machine's system
// headers are used, so the result does not depend on the machine that runs the parser).

#include <string>
#include <vector>

#include "binaryninjacore/base.h"
#include "typeparser/libclang.h"

namespace bncore {

// The clang target triple for a platform ("linux-aarch64" -> "aarch64-linux-gnu").
std::string target_triple(const BNPlatform* platform);

// Where virtual files live; no real directory of that name is read.
inline constexpr const char* kVirtualDir = "/__zb_virtual__";

struct VirtualFile {
  std::string path;
  std::string contents;
};

class ClangUnit {
public:
  ClangUnit() = default;
  ClangUnit(const ClangUnit&) = delete;
  ClangUnit& operator=(const ClangUnit&) = delete;
  ~ClangUnit();

  // Parses `main_file` (a path on disk, or one of `virtual_files`). False when clang could not
  // make a translation unit at all or reported errors; `errors` then holds the error
  // diagnostics, one per line.
  bool parse(const BNPlatform* platform, const std::string& main_file, const std::vector<std::string>& include_dirs,
             const std::vector<VirtualFile>& virtual_files, std::string& errors);

  CXTranslationUnit unit() const { return unit_; }
  CXCursor root() const { return clang_api().clang_getTranslationUnitCursor(unit_); }

private:
  CXIndex index_ = nullptr;
  CXTranslationUnit unit_ = nullptr;
};

// The file a cursor is spelled in; empty for built-in declarations.
std::string cursor_file(CXCursor cursor);
std::string take_cx_string(CXString s);

}  // namespace bncore
