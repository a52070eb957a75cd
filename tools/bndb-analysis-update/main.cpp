// bndb-analysis-update: opens a database without the core's analysis, runs the ZUVO analysis on
// it and saves the result beside it as "updated_<name>".
#include <memory>
#include <string>

#include "analysis/analyzer.h"
#include "binaryninjaapi.h"
#include "core_session.h"
#include "database_output.h"
#include "original_binary.h"
#include "output_guard.h"
#include "output_path.h"
#include "tool_log.h"

int main(int argc, char* argv[]) {
  if (argc < 2) {
    tools::log().error("Usage: {} <path>.bndb", argv[0]);
    return 1;
  }

  // Before the load and the analysis, which can take long: an earlier run's output is replaced, a
  // user's file of that name never.
  const std::string output = tools::updated_database_path(argv[1]);
  if (!tools::may_write_database(argv[1], output)) return 1;

  tools::CoreSession core;
  tools::OpenedView view(argv[1], false);
  if (!view) {
    tools::log().error("Can't load: {}", argv[1]);
    return 1;
  }
  // The analysis reads the binary at the recorded path: it must be the one the database holds.
  if (!tools::original_binary_unchanged(*view)) return 1;
  // Declared after the view and the core session, so that it is destroyed before both.
  std::unique_ptr<analysis_plugin::Analyzer> analyzer = analysis_plugin::Analyzer::from_bv(*view);
  if (!analyzer) return 1;  // from_bv has said why, where there is anything to say
  analyzer->run();

  return tools::save_database(*view, output) ? 0 : 1;
}
