// bndb-create: opens any file the core can load, lets the core analyse it while loading, and
// saves the view as a database.
#include <string>

#include "binaryninjaapi.h"
#include "core_session.h"
#include "database_output.h"
#include "output_guard.h"
#include "tool_log.h"

int main(int argc, char* argv[]) {
  if (argc <= 2) {
    tools::log().error("Usage: {} <target> <output>", argv[0]);
    return 1;
  }
  const std::string target = argv[1];
  const std::string output = argv[2];
  // Before the load, which can take long: a swapped or repeated argument must not cost the input.
  if (!tools::may_write_database(target, output)) return 1;

  tools::CoreSession core;
  tools::OpenedView view(target, true);
  if (!view) {
    tools::log().error("Can't load: {}", argv[1]);
    return 1;
  }
  return tools::save_database(*view, output) ? 0 : 1;
}
