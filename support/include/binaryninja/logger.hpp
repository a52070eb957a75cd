#pragma once
// Named loggers of one deliverable. Each deliverable links its own copy of this registry (and of
// spdlog's), so two plug-ins using the same logger name never share or clash.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <spdlog/logger.h>

namespace binaryninja::core {

class Logger {
public:
  // The logger of that name, made on first use. Its destination is fixed then: the host log when
  // the host's user interface is enabled, standard error otherwise. Not thread-safe: callers use
  // it from one thread at a time (the host's plug-in thread, or a tool's main thread).
  static Logger& instance(const std::string& name);

  template <typename... Args>
  void debug(const char* fmt, const Args&... args) {
    logger_->log(spdlog::level::debug, fmt::runtime(fmt), args...);
  }
  template <typename... Args>
  void info(fmt::format_string<Args...> fmt, Args&&... args) {
    logger_->info(fmt, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void warn(fmt::format_string<Args...> fmt, Args&&... args) {
    logger_->warn(fmt, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void error(fmt::format_string<Args...> fmt, Args&&... args) {
    logger_->error(fmt, std::forward<Args>(args)...);
  }

  spdlog::logger& get() { return *logger_; }
  spdlog::logger* operator->() { return logger_.get(); }

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

private:
  explicit Logger(const std::string& name);

  std::shared_ptr<spdlog::logger> logger_;

  // Loggers are never deleted: they live until the process ends.
  static std::unordered_map<std::string, Logger*> loggers_;
};

}  // namespace binaryninja::core
