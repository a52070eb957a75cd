// bnrun opens its file through the loaders, with or without analysis.
#include <gtest/gtest.h>

#include <string>

#include "files.h"
#include "readobj_oracle.h"

namespace {

struct RunResult {
  int status;
  std::string output;
};

RunResult bnrun(const std::string& args) {
  const std::string command = std::string(ZB_BNRUN) + " " + args + " 2>&1; echo \"rc=$?\"";
  std::string out = test_views::run_command(command);
  const auto at = out.rfind("rc=");
  const int status = at == std::string::npos ? -1 : std::stoi(out.substr(at + 3));
  return {status, out.substr(0, at)};
}

TEST(BnrunOpen, LoadsTheFileAsItsFormat) {
  for (const char* flag : {"--analysis", "--no-analysis"}) {
    const RunResult run = bnrun(std::string("--verbose --list ") + flag + " '" + zbtest::fixture_path("views", "sample-x86_64.dll") + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("as a PE view"), std::string::npos) << run.output;
  }
}

TEST(BnrunOpen, MissingFileFailsWithAMessage) {
  const RunResult run = bnrun("--no-analysis '" + zbtest::fixture_path("views", "no-such-file") + "'");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("Cannot open"), std::string::npos) << run.output;
}

}  // namespace
