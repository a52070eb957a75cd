#include "base/guard.h"

#include <cstdio>

namespace bncore {

// Replaced by the host log once logging is in place; until then standard error.
void report_exception(std::string_view where, const std::exception* e) noexcept {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(where.size()), where.data(),
               e ? e->what() : "unknown exception");
}

}  // namespace bncore
