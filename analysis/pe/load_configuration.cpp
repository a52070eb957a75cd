#include "analysis/pe/load_configuration.h"

namespace analysis_plugin::pe::analyzers {

void LoadConfiguration::run() {}

}  // namespace analysis_plugin::pe::analyzers
