// libFuzzer target: the database reader on arbitrary bytes given as a .bndb file, then the view
// it rebuilt, read back and analysed as opening a database does by default.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "view_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zbfuzz::quiet_host_log();
  zbfuzz::open_and_walk(zbfuzz::write_input(data, size, "input.bndb"));
  return 0;
}
