#pragma once
// Loader messages go to the host log.
#include <fmt/format.h>

#include <string>

namespace bncore {

enum class LoadLogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

void load_log(LoadLogLevel level, const std::string& text);

template <typename... Args>
void load_log(LoadLogLevel level, fmt::format_string<Args...> format, Args&&... args) {
  load_log(level, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace bncore
