// bndb-analysis-dump: writes a database's linear disassembly before and after the ZUVO analysis,
// so that the two files show what the analysis changes. The database itself is never saved.
#include <memory>
#include <string>

#include "analysis/analyzer.h"
#include "atomic_files.h"
#include "binaryninjaapi.h"
#include "core_session.h"
#include "linear_disassembly.h"
#include "original_binary.h"
#include "tool_log.h"

int main(int argc, char* argv[]) {
  if (argc <= 3) {
    tools::log().error("Usage: {} <path>.bndb <original> <updated>", argv[0]);
    return 1;
  }
  const std::string original = argv[2];
  const std::string updated = argv[3];

  tools::CoreSession core;
  tools::OpenedView view(argv[1], false);
  if (!view) {
    tools::log().error("Can't load: {}", argv[1]);
    return 1;
  }
  if (!tools::original_binary_unchanged(*view)) return 1;
  const std::string before = tools::get_linear_disassembly(view.get());

  std::unique_ptr<analysis_plugin::Analyzer> analyzer = analysis_plugin::Analyzer::from_bv(*view);
  if (!analyzer) return 1;  // from_bv has said why, where there is anything to say
  analyzer->run();
  const std::string after = tools::get_linear_disassembly(view.get());

  // Both dumps or neither: a failed run never leaves a new dump beside an old one.
  return tools::write_files_atomically({{original, before}, {updated, after}}) ? 0 : 1;
}
