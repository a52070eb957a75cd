// Test plug-in whose start-up reports failure.
#include "binaryninjaapi.h"

extern "C" {

BINARYNINJAPLUGIN uint32_t CorePluginABIVersion() { return BN_CURRENT_CORE_ABI_VERSION; }
BINARYNINJAPLUGIN bool CorePluginInit() { return false; }

}  // extern "C"
