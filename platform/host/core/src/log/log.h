#pragma once
// Writing to the host log from inside the core.
#include <string_view>

#include <fmt/format.h>

#include "binaryninjacore/log.h"

namespace bncore {

// Whether any log listener is registered (without one, only warnings and worse reach standard
// error).
bool has_log_listeners() noexcept;

// Hands one literal message to the log listeners. Never throws.
void log_text(size_t session, BNLogLevel level, std::string_view text, std::string_view logger_name) noexcept;

template <typename... Args>
void write_log(BNLogLevel level, fmt::format_string<Args...> format, Args&&... args) noexcept {
  try {
    log_text(0, level, fmt::format(format, std::forward<Args>(args)...), "");
  } catch (...) {
  }
}

}  // namespace bncore
