#include "loader/load_log.h"

#include "log/log.h"

namespace bncore {

void load_log(LoadLogLevel level, const std::string& text) {
  log_text(0, static_cast<BNLogLevel>(level), text, "");
}

}  // namespace bncore
