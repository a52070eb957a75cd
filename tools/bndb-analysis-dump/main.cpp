// bndb-analysis-dump: writes a database's linear disassembly before and after the ZUVO analysis,
// so that the two files show what the analysis changes. The database itself is never saved.
#include <memory>
#include <string>

#include "analysis/analyzer.h"
#include "binaryninjaapi.h"
#include "database_output.h"
#include "linear_disassembly.h"
#include "tool_log.h"

int main(int argc, char* argv[]) {
  if (argc <= 3) {
    tools::log().error("Usage: {} <path>.bndb <original> <updated>", argv[0]);
    return 1;
  }
  const std::string original = argv[2];
  const std::string updated = argv[3];

  BNInitPlugins(true);
  BinaryNinja::Ref<BinaryNinja::BinaryView> view = BinaryNinja::Load(argv[1], false, "{}", {});
  if (!view) {
    tools::log().error("Can't load: {}", argv[1]);
    return 1;
  }
  // A dump that cannot be written is reported and fails the run, but the other one is still made.
  bool written = tools::dump_linear_disassembly(view.GetPtr(), original);

  std::unique_ptr<analysis_plugin::Analyzer> analyzer = analysis_plugin::Analyzer::from_bv(*view);
  if (!analyzer) return 1;  // from_bv has said why, where there is anything to say
  analyzer->run();

  written = tools::dump_linear_disassembly(view.GetPtr(), updated) && written;
  tools::close_and_shutdown(*view);
  return written ? 0 : 1;
}
