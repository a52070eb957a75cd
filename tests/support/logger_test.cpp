// Named loggers and the host-log sink, observed through the host log's listeners.
#include <gtest/gtest.h>

#include <spdlog/details/registry.h>
#include <spdlog/spdlog.h>

#include "binaryninja/bn_sink.hpp"
#include "binaryninja/logger.hpp"
#include "test_support.h"

using binaryninja::core::Logger;
using zbtest::RecordingListener;

namespace {

std::vector<zbtest::LogRecord> of_logger(const RecordingListener& l, const std::string& name) {
  std::vector<zbtest::LogRecord> out;
  for (const auto& r : l.records())
    if (r.logger == name) out.push_back(r);
  return out;
}

class WithUI : public testing::Test {
protected:
  void SetUp() override { BNSetUIEnabled(true); }
  void TearDown() override { BNSetUIEnabled(false); }
};

TEST_F(WithUI, SameNameGivesTheSameLoggerAndOneHostLogger) {
  EXPECT_EQ(BNLogGetLogger("same-logger", 0), nullptr);
  Logger& first = Logger::instance("same-logger");
  BNLogger* host = BNLogGetLogger("same-logger", 0);
  EXPECT_NE(host, nullptr);  // the sink made a host logger of the same name
  BNFreeLogger(host);
  Logger& second = Logger::instance("same-logger");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(spdlog::get("same-logger").get(), &first.get());
  // Every message from debug upward passes and is flushed at once.
  EXPECT_EQ(first.get().level(), spdlog::level::debug);
  EXPECT_EQ(first.get().flush_level(), spdlog::level::debug);

  size_t count = 0;
  char** names = BNLogGetLoggerNames(&count);
  std::vector<std::string> list(names, names + count);
  BNFreeStringList(names, count);
  EXPECT_EQ(std::count(list.begin(), list.end(), "same-logger"), 1);
}

TEST_F(WithUI, LevelsReachTheHostLogByTheTable) {
  RecordingListener listener;
  auto& logger = Logger::instance("level-table").get();
  logger.trace("trace message");
  logger.debug("debug message");
  logger.info("info message");
  logger.warn("warn message");
  logger.error("err message");
  logger.critical("critical message");
  logger.log(spdlog::level::off, "off message");

  struct Expected {
    const char* text;
    BNLogLevel level;
  };
  const Expected expected[] = {
      {"debug message\n", DebugLog}, {"info message\n", InfoLog},         {"warn message\n", WarningLog},
      {"err message\n", ErrorLog},   {"critical message\n", AlertLog}, {"off message\n", InfoLog},
  };
  auto records = of_logger(listener, "level-table");
  ASSERT_EQ(records.size(), std::size(expected));  // the trace message is dropped
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].text, expected[i].text);
    EXPECT_EQ(records[i].level, expected[i].level) << expected[i].text;
    EXPECT_EQ(records[i].session, 0u);
  }
}

// Levels outside spdlog's own range are shown as info.
TEST_F(WithUI, SinkMapsUnknownLevelsToInfo) {
  RecordingListener listener;
  auto sink = std::make_shared<spdlog::sinks::bn_sink<std::mutex>>("direct-sink");
  sink->set_pattern("%v");
  for (int level : {0, 1, 2, 3, 4, 5, 6, 7, 42}) {
    const std::string text = fmt::format("level {}", level);
    spdlog::details::log_msg msg("direct-sink", static_cast<spdlog::level::level_enum>(level), text);
    sink->log(msg);
  }
  const BNLogLevel expected[] = {DebugLog, DebugLog, InfoLog, WarningLog, ErrorLog, AlertLog, InfoLog, InfoLog, InfoLog};
  auto records = of_logger(listener, "direct-sink");
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].level, expected[i]) << records[i].text;
}

TEST_F(WithUI, FormatCharactersAreShownLiterally) {
  RecordingListener listener;
  Logger& logger = Logger::instance("literal-text");
  logger.info("{}", "100% %s %n %d {} {0} }{");
  logger.debug("typedef {}", std::string("%p of {}"));
  auto records = of_logger(listener, "literal-text");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "100% %s %n %d {} {0} }{\n");
  EXPECT_EQ(records[1].text, "typedef %p of {}\n");
  EXPECT_EQ(records[1].level, DebugLog);
}

// A logger made while the UI is off writes to standard error, and nothing reaches the host log,
// even after the UI is switched on: the destination is fixed when the logger is made.
TEST(WithoutUI, MessagesGoToStandardErrorOnly) {
  BNSetUIEnabled(false);
  RecordingListener listener;
  testing::internal::CaptureStderr();
  Logger& logger = Logger::instance("console-only");
  logger.info("to the console {}", 1);
  BNSetUIEnabled(true);
  logger.error("still the console 100% {}", "{}");
  logger->debug("debug {}", "shown");
  logger->trace("trace dropped");
  std::string err = testing::internal::GetCapturedStderr();
  BNSetUIEnabled(false);
  EXPECT_EQ(err, "to the console 1\nstill the console 100% {}\ndebug shown\n");
  EXPECT_TRUE(of_logger(listener, "console-only").empty());
  BNLogger* host = BNLogGetLogger("console-only", 0);
  EXPECT_EQ(host, nullptr);
  BNFreeLogger(host);
}

}  // namespace
