#include "typeparser/libclang.h"

#include <dlfcn.h>

#include <stdexcept>

#include <fmt/format.h>

#ifndef LIBCLANG_PATH
#error "LIBCLANG_PATH must name the libclang found when the core was configured"
#endif
#ifndef LIBCLANG_SONAME
#error "LIBCLANG_SONAME must name libclang's shared-object name"
#endif

namespace bncore {

namespace {

struct Loaded {
  LibClang api;
  std::string error;  // empty once every function is resolved
};

std::string last_dl_error() {
  const char* e = ::dlerror();
  return e ? e : "unknown error";
}

Loaded load() {
  Loaded out;
  // The library found at configure time first; the shared-object name covers a machine where
  // only the run-time package (without the development link) is installed.
  void* handle = nullptr;
  std::string failures;
  for (const char* candidate : {LIBCLANG_PATH, LIBCLANG_SONAME}) {
    handle = ::dlopen(candidate, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    failures += fmt::format("{}{}", failures.empty() ? "" : "; ", last_dl_error());
  }
  if (!handle) {
    out.error = fmt::format("the C parser is unavailable: libclang could not be loaded ({})", failures);
    return out;
  }
#define BNCORE_LIBCLANG_RESOLVE(name)                                                                   \
  out.api.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                          \
  if (!out.api.name) {                                                                                  \
    out.error = fmt::format("the C parser is unavailable: libclang has no function {}", #name);       \
    ::dlclose(handle);                                                                                  \
    out.api = LibClang{};                                                                               \
    return out;                                                                                         \
  }
  BNCORE_LIBCLANG_FUNCTIONS(BNCORE_LIBCLANG_RESOLVE)
#undef BNCORE_LIBCLANG_RESOLVE
  // The handle stays open for the life of the process: translation units and strings handed out
  // by libclang point into it.
  return out;
}

const Loaded& loaded() {
  static const Loaded instance = load();
  return instance;
}

}  // namespace

const LibClang* load_libclang(std::string& error) {
  const Loaded& l = loaded();
  if (!l.error.empty()) {
    error = l.error;
    return nullptr;
  }
  return &l.api;
}

const LibClang& clang_api() {
  std::string error;
  const LibClang* api = load_libclang(error);
  if (!api) throw std::runtime_error(error);
  return *api;
}

}  // namespace bncore
