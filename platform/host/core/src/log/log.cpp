#include "log/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/guard.h"
#include "base/object.h"
#include "base/strings.h"

struct BNLogger : bncore::Object {
  BNLogger(std::string n, size_t s) : name(std::move(n)), session(s) {}
  const std::string name;
  const size_t session;
};

namespace bncore {
namespace {

const char* level_name(BNLogLevel level) {
  switch (level) {
    case DebugLog: return "debug";
    case InfoLog: return "info";
    case WarningLog: return "warning";
    case ErrorLog: return "error";
    case AlertLog: return "alert";
  }
  return "info";
}

bool same_listener(const BNLogListener& a, const BNLogListener& b) {
  return a.context == b.context && a.log == b.log;
}

// Never destroyed: deliverables release their loggers from their own static destructors, which
// may run after the core's.
struct LogState {
  std::recursive_mutex lock;
  std::vector<BNLogListener> listeners;
  std::vector<BNLogger*> loggers;  // one reference each, kept for the life of the process
  BNLogLevel stderr_minimum = InfoLog;
  bool stderr_listener = false;
};

LogState& state() {
  static LogState* s = new LogState();
  return *s;
}

void write_stderr(BNLogLevel level, std::string_view text, std::string_view logger_name) {
  std::string line = fmt::format("[{}] ", level_name(level));
  if (!logger_name.empty()) line += fmt::format("{}: ", logger_name);
  line.append(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void stderr_listener_log(void*, size_t, BNLogLevel level, const char* text, const char* logger_name) {
  write_stderr(level, text ? text : "", logger_name ? logger_name : "");
}

BNLogLevel stderr_listener_level(void*) {
  std::lock_guard g(state().lock);
  return state().stderr_minimum;
}

BNLogListener stderr_listener() { return BNLogListener{&state(), stderr_listener_log, stderr_listener_level}; }

BNLogger* find_logger(std::string_view name, size_t session) {
  for (BNLogger* l : state().loggers)
    if (l->name == name && l->session == session) return l;
  return nullptr;
}

}  // namespace

bool has_log_listeners() noexcept {
  auto& s = state();
  std::lock_guard g(s.lock);
  return !s.listeners.empty();
}

void log_text(size_t session, BNLogLevel level, std::string_view text, std::string_view logger_name) noexcept {
  try {
    auto& s = state();
    std::lock_guard g(s.lock);
    if (s.listeners.empty()) {
      if (level >= WarningLog) write_stderr(level, text, logger_name);
      return;
    }
    // The callbacks may register or unregister listeners (the lock is recursive), so the list is
    // walked by position, each listener copied before it is asked, and the messages go to a copy
    // of those that take them; most debug messages are taken by none and cost no copies.
    std::vector<BNLogListener> takers;
    for (size_t i = 0; i < s.listeners.size(); ++i) {
      const BNLogListener l = s.listeners[i];
      if (l.log && !(l.get_log_level && level < l.get_log_level(l.context))) takers.push_back(l);
    }
    if (takers.empty()) return;
    const std::string text_copy(text), name_copy(logger_name);
    for (const BNLogListener& l : takers) l.log(l.context, session, level, text_copy.c_str(), name_copy.c_str());
  } catch (...) {
  }
}

}  // namespace bncore

using namespace bncore;

extern "C" {

BNLogger* BNLogCreateLogger(const char* name, size_t session_id) {
  return BN_GUARD(
      [&]() -> BNLogger* {
        auto& s = state();
        std::lock_guard g(s.lock);
        std::string n = from_c(name);
        BNLogger* logger = find_logger(n, session_id);
        if (!logger) {
          logger = new BNLogger(n, session_id);
          s.loggers.push_back(logger);
        }
        logger->add_ref();
        return logger;
      }(),
      nullptr);
}

BNLogger* BNLogGetLogger(const char* name, size_t session_id) {
  auto& s = state();
  std::lock_guard g(s.lock);
  BNLogger* logger = BN_GUARD(find_logger(from_c(name), session_id), nullptr);
  if (logger) logger->add_ref();
  return logger;
}

BNLogger* BNNewLoggerReference(BNLogger* logger) {
  if (logger) logger->add_ref();
  return logger;
}
void BNFreeLogger(BNLogger* logger) {
  if (logger) logger->release();
}
char* BNLoggerGetName(BNLogger* logger) {
  return BN_GUARD(alloc_string(logger ? logger->name : ""), nullptr);
}
size_t BNLoggerGetSessionId(BNLogger* logger) { return logger ? logger->session : 0; }

char** BNLogGetLoggerNames(size_t* count) {
  if (count) *count = 0;
  return BN_GUARD(
      [&] {
        auto& s = state();
        std::lock_guard g(s.lock);
        std::vector<std::string> names;
        for (BNLogger* l : s.loggers) names.push_back(l->name);
        return alloc_string_list(names, count);
      }(),
      nullptr);
}

void BNLoggerLog(BNLogger* logger, BNLogLevel level, const char* text) {
  if (!logger) return;
  log_text(logger->session, level, text ? text : "", logger->name);
}

void BNLog(size_t session_id, BNLogLevel level, const char* text) {
  log_text(session_id, level, text ? text : "", "");
}

void BNRegisterLogListener(BNLogListener* listener) {
  if (!listener || !listener->log) return;
  BN_GUARD(
      [&] {
        auto& s = state();
        std::lock_guard g(s.lock);
        for (const BNLogListener& l : s.listeners)
          if (same_listener(l, *listener)) return 0;
        s.listeners.push_back(*listener);
        return 0;
      }(),
      0);
}

void BNUnregisterLogListener(BNLogListener* listener) {
  if (!listener) return;
  auto& s = state();
  std::lock_guard g(s.lock);
  std::erase_if(s.listeners, [&](const BNLogListener& l) { return same_listener(l, *listener); });
}

void BNLogToStderr(BNLogLevel minimum) {
  auto& s = state();
  std::lock_guard g(s.lock);
  s.stderr_minimum = minimum;
  if (s.stderr_listener) return;
  BNLogListener l = stderr_listener();
  BNRegisterLogListener(&l);
  s.stderr_listener = true;
}

void BNCloseLogToStderr(void) {
  auto& s = state();
  std::lock_guard g(s.lock);
  BNLogListener l = stderr_listener();
  BNUnregisterLogListener(&l);
  s.stderr_listener = false;
}

}  // extern "C"
