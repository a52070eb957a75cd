#include "typeparser/clang_unit.h"

#include <fmt/format.h>

#include "arch/arch.h"

#ifndef LIBCLANG_RESOURCE_DIR
#error "LIBCLANG_RESOURCE_DIR must name clang's resource directory"
#endif

namespace bncore {

namespace {

// Minimal hosted headers, searched after everything else, so that headers written for a hosted C
// library (such as those that include <stdio.h> without using it much) parse for any target.
const std::vector<VirtualFile>& hosted_headers() {
  static const std::vector<VirtualFile> headers = {
      {"stdio.h",
       "#pragma once\n#include <stddef.h>\n#include <stdarg.h>\n"
       "typedef struct _zb_stdio_file FILE;\ntypedef long long fpos_t;\n#define EOF (-1)\n"},
      {"stdlib.h", "#pragma once\n#include <stddef.h>\n"},
      {"string.h", "#pragma once\n#include <stddef.h>\n"},
      {"wchar.h", "#pragma once\n#include <stddef.h>\n"},
  };
  return headers;
}

std::string arch_part(const BNArchitecture* arch, const std::string& os) {
  const std::string& a = arch->name;
  if (a == "x86") return "i686";
  if (a == "x86_64") return "x86_64";
  if (a == "aarch64") return os == "mac" ? "arm64" : "aarch64";
  if (a == "armv7") return "armv7";
  if (a == "armv7eb") return "armebv7";
  if (a == "thumb2") return "thumbv7";
  if (a == "ppc") return "powerpc";
  if (a == "ppc64") return "powerpc64";
  if (a == "ppc_le") return "powerpcle";
  return a;
}

}  // namespace

std::string target_triple(const BNPlatform* platform) {
  if (!platform || !platform->arch) return "x86_64-unknown-linux-gnu";
  const std::string& os = platform->os;
  const std::string arch = arch_part(platform->arch, os);
  const bool arm32 = arch == "armv7" || arch == "armebv7" || arch == "thumbv7";
  if (os == "linux") return arch + (arm32 ? "-unknown-linux-gnueabihf" : "-unknown-linux-gnu");
  if (os == "windows" || os == "efi") return arch + "-pc-windows-msvc";
  if (os == "mac") return arch + "-apple-macosx";
  if (os == "freebsd") return arch + "-unknown-freebsd";
  return arch + "-unknown-elf";
}

std::string take_cx_string(CXString s) {
  const char* c = clang_api().clang_getCString(s);
  std::string out = c ? c : "";
  clang_api().clang_disposeString(s);
  return out;
}

std::string cursor_file(CXCursor cursor) {
  CXFile file = nullptr;
  clang_api().clang_getSpellingLocation(clang_api().clang_getCursorLocation(cursor), &file, nullptr, nullptr, nullptr);
  return file ? take_cx_string(clang_api().clang_getFileName(file)) : std::string();
}

ClangUnit::~ClangUnit() {
  if (unit_) clang_api().clang_disposeTranslationUnit(unit_);
  if (index_) clang_api().clang_disposeIndex(index_);
}

bool ClangUnit::parse(const BNPlatform* platform, const std::string& main_file,
                      const std::vector<std::string>& include_dirs, const std::vector<VirtualFile>& virtual_files,
                      std::string& errors) {
  // libclang is loaded here, on the first parse, rather than with the core.
  if (!load_libclang(errors)) return false;
  index_ = clang_api().clang_createIndex(0, 0);
  const std::string hosted_dir = fmt::format("{}/hosted", kVirtualDir);
  std::vector<std::string> args = {"-x", "c", "-std=gnu11", "-target", target_triple(platform), "-nostdinc",
                                   "-ffreestanding", "-fno-spell-checking", "-w"};
  for (const auto& dir : include_dirs) {
    if (dir.empty()) continue;  // an unset include directory adds nothing
    args.push_back("-I");
    args.push_back(dir);
  }
  args.push_back("-isystem");
  args.push_back(fmt::format("{}/include", LIBCLANG_RESOURCE_DIR));
  args.push_back("-idirafter");
  args.push_back(hosted_dir);

  std::vector<VirtualFile> files = virtual_files;
  for (const auto& h : hosted_headers()) files.push_back({fmt::format("{}/{}", hosted_dir, h.path), h.contents});
  std::vector<CXUnsavedFile> unsaved;
  for (const auto& f : files) unsaved.push_back({f.path.c_str(), f.contents.data(), static_cast<unsigned long>(f.contents.size())});
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());

  const CXErrorCode code = clang_api().clang_parseTranslationUnit2(
      index_, main_file.c_str(), argv.data(), static_cast<int>(argv.size()), unsaved.data(),
      static_cast<unsigned>(unsaved.size()), CXTranslationUnit_SkipFunctionBodies, &unit_);
  if (code != CXError_Success || !unit_) {
    errors = fmt::format("{}: the C parser could not read the file (error {})", main_file, static_cast<int>(code));
    return false;
  }
  std::vector<std::string> messages;
  const unsigned n = clang_api().clang_getNumDiagnostics(unit_);
  for (unsigned i = 0; i < n; ++i) {
    CXDiagnostic d = clang_api().clang_getDiagnostic(unit_, i);
    if (clang_api().clang_getDiagnosticSeverity(d) >= CXDiagnostic_Error) {
      // The presumed location follows #line directives, so text given in memory is reported
      // under the name its caller knows.
      CXString file;
      unsigned line = 0, column = 0;
      clang_api().clang_getPresumedLocation(clang_api().clang_getDiagnosticLocation(d), &file, &line, &column);
      const std::string name = take_cx_string(file);
      const std::string text = take_cx_string(clang_api().clang_getDiagnosticSpelling(d));
      messages.push_back(name.empty() ? fmt::format("error: {}", text)
                                      : fmt::format("{}:{}:{}: error: {}", name, line, column, text));
    }
    clang_api().clang_disposeDiagnostic(d);
  }
  if (messages.empty()) return true;
  errors.clear();
  for (size_t i = 0; i < messages.size(); ++i) errors += (i ? "\n" : "") + messages[i];
  return false;
}

}  // namespace bncore
