#pragma once
// The host log. Messages are literal text: nothing in them is interpreted, so '%' or '{}' show as
// written. Every message goes to the registered log listeners; while no listener is registered,
// messages from warning upward are written to standard error so that they are never lost.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

typedef enum BNLogLevel {
  DebugLog = 0,
  InfoLog = 1,
  WarningLog = 2,
  ErrorLog = 3,
  AlertLog = 4,
} BNLogLevel;

// A named logger of a session (0 is the global session). Creating a logger whose name and session
// are already known gives a new reference to the existing one.
BINARYNINJACOREAPI BNLogger* BNLogCreateLogger(const char* name, size_t session_id);
// The existing logger of that name and session (a new reference), or null.
BINARYNINJACOREAPI BNLogger* BNLogGetLogger(const char* name, size_t session_id);
BINARYNINJACOREAPI BNLogger* BNNewLoggerReference(BNLogger* logger);
BINARYNINJACOREAPI void BNFreeLogger(BNLogger* logger);
BINARYNINJACOREAPI char* BNLoggerGetName(BNLogger* logger);
BINARYNINJACOREAPI size_t BNLoggerGetSessionId(BNLogger* logger);
// Names of every logger made so far, in creation order (free with BNFreeStringList).
BINARYNINJACOREAPI char** BNLogGetLoggerNames(size_t* count);

// Writes `text` literally under the logger's name and session.
BINARYNINJACOREAPI void BNLoggerLog(BNLogger* logger, BNLogLevel level, const char* text);
// Writes `text` literally without a logger name.
BINARYNINJACOREAPI void BNLog(size_t session_id, BNLogLevel level, const char* text);

typedef struct BNLogListener {
  void* context;
  // Called for every message at or above the listener's level; `logger_name` is empty for
  // messages written without a logger. Must not throw.
  void (*log)(void* context, size_t session_id, BNLogLevel level, const char* text,
              const char* logger_name);
  // The lowest level the listener wants; null means every level.
  BNLogLevel (*get_log_level)(void* context);
} BNLogListener;

// Listeners are identified by their context and callback; registering the same pair twice has
// no effect. A listener may log or unregister listeners from inside its callback.
BINARYNINJACOREAPI void BNRegisterLogListener(BNLogListener* listener);
BINARYNINJACOREAPI void BNUnregisterLogListener(BNLogListener* listener);

// Registers a listener of the core's own that writes "[level] logger: text" lines to standard
// error from `minimum` upward (a second call changes the level).
BINARYNINJACOREAPI void BNLogToStderr(BNLogLevel minimum);
BINARYNINJACOREAPI void BNCloseLogToStderr(void);

BN_END_DECLS
