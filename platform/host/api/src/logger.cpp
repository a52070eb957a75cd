#include "binaryninjaapi/logger.h"

#include "core_strings.h"

namespace BinaryNinja {

Logger::Logger(BNLogger* logger) : CoreObject(logger) {}
Logger::Logger(const std::string& name, size_t session_id)
    : CoreObject(BNLogCreateLogger(name.c_str(), session_id)) {}

std::string Logger::GetName() const { return detail::take_string(BNLoggerGetName(handle_)); }
size_t Logger::GetSessionId() const { return BNLoggerGetSessionId(handle_); }
void Logger::Log(BNLogLevel level, const char* text) { BNLoggerLog(handle_, level, text); }

namespace {

// Exceptions must not cross back into the core.
void listener_log(void* context, size_t session, BNLogLevel level, const char* text, const char* name) {
  try {
    static_cast<LogListener*>(context)->OnLogMessage(session, level, text ? text : "", name ? name : "");
  } catch (...) {
  }
}

BNLogLevel listener_level(void* context) {
  try {
    return static_cast<LogListener*>(context)->GetLogLevel();
  } catch (...) {
    return DebugLog;
  }
}

BNLogListener to_core(LogListener* listener) { return BNLogListener{listener, listener_log, listener_level}; }

}  // namespace

void LogListener::RegisterLogListener(LogListener* listener) {
  if (!listener) return;
  BNLogListener l = to_core(listener);
  BNRegisterLogListener(&l);
}

void LogListener::UnregisterLogListener(LogListener* listener) {
  if (!listener) return;
  BNLogListener l = to_core(listener);
  BNUnregisterLogListener(&l);
}

void LogText(BNLogLevel level, const std::string& text, size_t session_id) {
  BNLog(session_id, level, text.c_str());
}

void LogToStderr(BNLogLevel minimum) { BNLogToStderr(minimum); }

}  // namespace BinaryNinja
