#pragma once
// A test that sees the analysis logger's messages: with the host UI on, the logger (made on first
// use) writes to the host log, where a listener records it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace analysis_test {

class LoggedTest : public testing::Test {
protected:
  void SetUp() override { BNSetUIEnabled(true); }
  void TearDown() override { BNSetUIEnabled(false); }

  // The texts of the analysis logger's messages, each expected at `level`.
  std::vector<std::string> messages(BNLogLevel level) const {
    std::vector<std::string> out;
    for (const auto& r : log_.records())
      if (r.logger == "zuvo-analysis-plugin") {
        EXPECT_EQ(r.level, level) << r.text;
        // The sink hands the host each record with its line end.
        out.push_back(r.text.substr(0, r.text.find_last_not_of('\n') + 1));
      }
    return out;
  }

  zbtest::RecordingListener log_;
};

}  // namespace analysis_test
