#pragma once
// An spdlog sink that writes into the host's log through a host logger of the sink's name.
#include <mutex>
#include <string>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "binaryninjaapi.h"

namespace spdlog::sinks {

template <typename Mutex>
class bn_sink : public base_sink<Mutex> {
public:
  explicit bn_sink(const std::string& name)
      : logger_(new BinaryNinja::Logger(BNLogCreateLogger(name.c_str(), 0))) {}

  // Host level of an spdlog level; levels outside spdlog's own range are shown as info.
  static BNLogLevel host_level(level::level_enum lvl) {
    switch (lvl) {
      case level::trace:
      case level::debug: return DebugLog;
      case level::info: return InfoLog;
      case level::warn: return WarningLog;
      case level::err: return ErrorLog;
      case level::critical: return AlertLog;
      default: return InfoLog;
    }
  }

protected:
  void sink_it_(const details::log_msg& msg) override {
    memory_buf_t formatted;
    base_sink<Mutex>::formatter_->format(msg, formatted);
    formatted.push_back('\0');
    // The text is handed over as it is: the host never interprets it as a format.
    logger_->Log(host_level(msg.level), formatted.data());
  }

  void flush_() override {}

private:
  BinaryNinja::Ref<BinaryNinja::Logger> logger_;
};

using bn_sink_mt = bn_sink<std::mutex>;

}  // namespace spdlog::sinks
