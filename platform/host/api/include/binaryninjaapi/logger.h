#pragma once
// The host log: named loggers and listeners.
#include <string>

#include "binaryninjacore.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class Logger : public CoreObject<BNLogger, BNNewLoggerReference, BNFreeLogger> {
public:
  // Takes over a core reference.
  explicit Logger(BNLogger* logger);
  // The host logger of that name and session, created when new.
  explicit Logger(const std::string& name, size_t session_id = 0);

  std::string GetName() const;
  size_t GetSessionId() const;
  // Writes `text` literally: it is never used as a format string.
  void Log(BNLogLevel level, const char* text);
};

// Receives every host log message at or above GetLogLevel() while registered.
class LogListener {
public:
  virtual ~LogListener() = default;
  virtual void OnLogMessage(size_t session_id, BNLogLevel level, const std::string& text,
                            const std::string& logger_name) = 0;
  virtual BNLogLevel GetLogLevel() { return DebugLog; }

  // The listener must stay alive until it is unregistered.
  static void RegisterLogListener(LogListener* listener);
  static void UnregisterLogListener(LogListener* listener);
};

// Writes `text` literally to the host log without a logger name.
void LogText(BNLogLevel level, const std::string& text, size_t session_id = 0);
// Host log from `minimum` upward to standard error.
void LogToStderr(BNLogLevel minimum);

}  // namespace BinaryNinja
