#pragma once
// Collects what the host log receives while it is alive.
#include <mutex>
#include <string>
#include <vector>

#include "binaryninjacore.h"

namespace test_views {

class LogCapture {
public:
  LogCapture() {
    listener_.context = this;
    listener_.log = [](void* ctx, size_t, BNLogLevel level, const char* text, const char*) {
      auto* self = static_cast<LogCapture*>(ctx);
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->lines_.push_back({level, text ? text : ""});
    };
    listener_.get_log_level = nullptr;
    BNRegisterLogListener(&listener_);
  }
  ~LogCapture() { BNUnregisterLogListener(&listener_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Whether a message at `level` or above contains `part`.
  bool contains(const std::string& part, BNLogLevel level = DebugLog) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [l, text] : lines_)
      if (l >= level && text.find(part) != std::string::npos) return true;
    return false;
  }

private:
  BNLogListener listener_{};
  mutable std::mutex mutex_;
  std::vector<std::pair<BNLogLevel, std::string>> lines_;
};

}  // namespace test_views
