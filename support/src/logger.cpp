#include "binaryninja/logger.hpp"

#include <spdlog/details/registry.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/spdlog.h>

#include "binaryninja/bn_sink.hpp"

// GCC announces AddressSanitizer with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZB_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ZB_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace binaryninja::core {

std::unordered_map<std::string, Logger*> Logger::loggers_;

Logger& Logger::instance(const std::string& name) {
  auto it = loggers_.find(name);
  if (it != loggers_.end()) return *it->second;
  auto* logger = new Logger(name);
#if defined(ZB_ADDRESS_SANITIZER)
  __lsan_ignore_object(logger);  // kept on purpose until the process ends
#endif
  loggers_.emplace(name, logger);
  return *logger;
}

Logger::Logger(const std::string& name) {
  if (BNIsUIEnabled()) {
    auto sink = std::make_shared<spdlog::sinks::bn_sink<std::mutex>>(name);
    logger_ = std::make_shared<spdlog::logger>(name, std::move(sink));
    spdlog::details::registry::instance().initialize_logger(logger_);
  } else {
    logger_ = spdlog::synchronous_factory::create<spdlog::sinks::ansicolor_stderr_sink_mt>(
        name, spdlog::color_mode::automatic);
  }
  logger_->set_level(spdlog::level::debug);
  logger_->set_pattern("%v");
  logger_->flush_on(spdlog::level::debug);
}

}  // namespace binaryninja::core
