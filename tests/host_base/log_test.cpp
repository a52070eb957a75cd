// The host log: loggers, listeners, literal text, the fallback to standard error.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace BinaryNinja;
using zbtest::RecordingListener;

namespace {

TEST(HostLog, ListenerGetsSessionLevelLiteralTextAndLoggerName) {
  RecordingListener listener;
  Ref<Logger> logger = new Logger("log-test", 3);
  logger->Log(WarningLog, "100% done %s %d {} {0} %n");
  BNLog(0, AlertLog, "plain %x {}");
  auto records = listener.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].session, 3u);
  EXPECT_EQ(records[0].level, WarningLog);
  EXPECT_EQ(records[0].text, "100% done %s %d {} {0} %n");
  EXPECT_EQ(records[0].logger, "log-test");
  EXPECT_EQ(records[1].session, 0u);
  EXPECT_EQ(records[1].level, AlertLog);
  EXPECT_EQ(records[1].text, "plain %x {}");
  EXPECT_EQ(records[1].logger, "");
}

TEST(HostLog, SameNameAndSessionGiveTheSameLogger) {
  BNLogger* a = BNLogCreateLogger("same-name", 0);
  BNLogger* b = BNLogCreateLogger("same-name", 0);
  BNLogger* other_session = BNLogCreateLogger("same-name", 1);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other_session);
  BNLogger* found = BNLogGetLogger("same-name", 1);
  EXPECT_EQ(found, other_session);
  EXPECT_EQ(BNLogGetLogger("never-made", 0), nullptr);
  // Every reference is independent: freeing some keeps the logger usable through the others.
  BNFreeLogger(a);
  BNFreeLogger(found);
  RecordingListener listener;
  BNLoggerLog(b, InfoLog, "still alive");
  EXPECT_EQ(listener.containing("still alive").size(), 1u);
  EXPECT_EQ(Logger(BNNewLoggerReference(b)).GetName(), "same-name");
  BNFreeLogger(b);
  BNFreeLogger(other_session);

  size_t count = 0;
  char** names = BNLogGetLoggerNames(&count);
  std::vector<std::string> list(names, names + count);
  BNFreeStringList(names, count);
  EXPECT_EQ(std::count(list.begin(), list.end(), "same-name"), 2);  // one per session
}

class MinimumLevel : public RecordingListener {
public:
  BNLogLevel GetLogLevel() override { return ErrorLog; }
};

TEST(HostLog, ListenerLevelFiltersAndUnregisterStops) {
  MinimumLevel errors_only;
  {
    RecordingListener all;
    for (BNLogLevel level : {DebugLog, InfoLog, WarningLog, ErrorLog, AlertLog}) BNLog(0, level, "m");
    EXPECT_EQ(all.records().size(), 5u);
  }
  auto records = errors_only.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, ErrorLog);
  EXPECT_EQ(records[1].level, AlertLog);
  // `all` is gone (unregistered): logging again reaches only the remaining listener.
  BNLog(0, ErrorLog, "after");
  EXPECT_EQ(errors_only.records().size(), 3u);
}

// A listener that logs and unregisters itself from inside its callback must not deadlock or
// corrupt the list.
class Reentrant : public LogListener {
public:
  void OnLogMessage(size_t, BNLogLevel, const std::string& text, const std::string&) override {
    ++calls;
    if (text == "first") {
      BNLog(0, InfoLog, "nested");
      UnregisterLogListener(this);
    }
  }
  int calls = 0;
};

TEST(HostLog, ListenerMayLogAndUnregisterFromItsCallback) {
  RecordingListener recorder;
  Reentrant reentrant;
  LogListener::RegisterLogListener(&reentrant);
  LogListener::RegisterLogListener(&reentrant);  // twice: still one registration
  BNLog(0, InfoLog, "first");
  BNLog(0, InfoLog, "second");
  EXPECT_EQ(reentrant.calls, 2);  // "first" and the nested message, not "second"
  EXPECT_EQ(recorder.containing("nested").size(), 1u);
  EXPECT_EQ(recorder.containing("second").size(), 1u);
}

// Counts the messages it hears; registered by whoever holds it.
class Counting : public LogListener {
public:
  void OnLogMessage(size_t, BNLogLevel, const std::string&, const std::string&) override { ++heard; }
  int heard = 0;
};

// A listener that registers others while it is asked for its level, so that the list of
// listeners grows, and moves, while a message is being handed out.
class Crowding : public RecordingListener {
public:
  BNLogLevel GetLogLevel() override {
    if (!crowded) {
      crowded = true;
      for (Counting& other : others) RegisterLogListener(&other);
    }
    return DebugLog;
  }
  ~Crowding() override {
    for (Counting& other : others) UnregisterLogListener(&other);
  }
  bool crowded = false;
  std::vector<Counting> others = std::vector<Counting>(64);
};

TEST(HostLog, ListenersRegisteredWhileALevelIsAskedForAreSafe) {
  RecordingListener before;
  Crowding crowding;
  BNLog(0, InfoLog, "crowded");
  EXPECT_TRUE(crowding.crowded);
  EXPECT_EQ(before.containing("crowded").size(), 1u);
  EXPECT_EQ(crowding.containing("crowded").size(), 1u);
  // From the next message on, every listener registered meanwhile hears it.
  BNLog(0, InfoLog, "heard");
  EXPECT_EQ(crowding.containing("heard").size(), 1u);
  for (const Counting& other : crowding.others) EXPECT_GE(other.heard, 1);
}

TEST(HostLog, WithoutListenersWarningsGoToStandardError) {
  testing::internal::CaptureStderr();
  BNLog(0, InfoLog, "quiet info");
  BNLog(0, WarningLog, "loud warning 50%");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("quiet info"), std::string::npos);
  EXPECT_NE(err.find("[warning] loud warning 50%"), std::string::npos);
}

TEST(HostLog, StandardErrorListenerFromItsLevel) {
  BNLogToStderr(InfoLog);
  BNLogToStderr(WarningLog);  // a second call only moves the level
  testing::internal::CaptureStderr();
  Ref<Logger> logger = new Logger("stderr-test");
  logger->Log(InfoLog, "hidden");
  logger->Log(ErrorLog, "shown {}");
  std::string err = testing::internal::GetCapturedStderr();
  BNCloseLogToStderr();
  EXPECT_EQ(err, "[error] stderr-test: shown {}\n");
}

// The core reports exceptions it catches at its interface to the host log, at error level.
TEST(HostLog, CaughtCoreExceptionIsLoggedAtError) {
  RecordingListener listener;
  BNRegisterPluginCommand(
      "Throwing\\Validity", "validity throws", [](void*, BNBinaryView*) { return true; },
      [](void*, BNBinaryView*) -> bool { throw std::runtime_error("validity exploded"); }, nullptr);
  EXPECT_EQ(BNExecutePluginCommand(nullptr, "Throwing\\Validity"), PluginCommandNotValid);
  auto records = listener.containing("validity exploded");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, ErrorLog);
}

}  // namespace
