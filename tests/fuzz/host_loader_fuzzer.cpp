// libFuzzer target: the host opening arbitrary bytes as a view, the way a user opens a file. The
// loader is chosen by the first bytes (ELF, PE, Mach-O thin or fat, COFF, database), anything
// else or anything a loader refuses opens as raw data; the initial analysis runs as it does by
// default, and the result is read back.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "view_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zbfuzz::quiet_host_log();
  zbfuzz::open_and_walk(zbfuzz::write_input(data, size, "input"));
  return 0;
}
