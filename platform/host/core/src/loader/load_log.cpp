#include "loader/load_log.h"

#include <cstdio>

namespace bncore {

void load_log(LoadLogLevel level, const std::string& text) {
  static const char* const names[] = {"debug", "info", "warning", "error"};
  std::fprintf(stderr, "[%s] %s\n", names[static_cast<int>(level)], text.c_str());
}

}  // namespace bncore
