#include "base/guard.h"

#include "log/log.h"

namespace bncore {

void report_exception(std::string_view where, const std::exception* e) noexcept {
  write_log(ErrorLog, "{}: {}", where, e ? e->what() : "unknown exception");
}

}  // namespace bncore
