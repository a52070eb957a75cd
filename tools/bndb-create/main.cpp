// bndb-create: opens any file the core can load, lets the core analyse it while loading, and
// saves the view as a database.
#include <string>

#include "binaryninjaapi.h"
#include "database_output.h"
#include "tool_log.h"

int main(int argc, char* argv[]) {
  if (argc <= 2) {
    tools::log().error("Usage: {} <target> <output>", argv[0]);
    return 1;
  }
  const std::string target = argv[1];
  const std::string output = argv[2];

  BNInitPlugins(true);
  BinaryNinja::Ref<BinaryNinja::BinaryView> view = BinaryNinja::Load(target, true, "{}", {});
  if (!view) {
    tools::log().error("Can't load: {}", argv[1]);
    return 1;
  }
  const bool saved = tools::save_database(*view, output);
  tools::close_and_shutdown(*view);
  return saved ? 0 : 1;
}
