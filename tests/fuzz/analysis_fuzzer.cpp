// libFuzzer target: the analysis plug-in's command on a view the host opened from arbitrary bytes
// (with its initial analysis), as a user runs it: every pass of the file's format, among them
// the PE exception and load-configuration passes and the ELF relocation walks (packed Android
// and RELR tables included). The result is read back.
#include <cstddef>
#include <cstdint>

#include "analysis/commands.h"
#include "binaryninjaapi.h"
#include "fuzz_input.h"
#include "view_walk.h"

// The support library keeps its loggers until the process ends, on purpose.
extern "C" const char* __lsan_default_suppressions() { return "leak:binaryninja::core::Logger::instance\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zbfuzz::quiet_host_log();
  BinaryNinja::Ref<BinaryNinja::BinaryView> view = BinaryNinja::Load(zbfuzz::write_input(data, size, "input"), true);
  if (!view) return 0;
  analysis_plugin::commands::run_analysis(view.GetPtr());
  zbfuzz::walk_view(*view);
  view->GetFile()->Close();
  return 0;
}
