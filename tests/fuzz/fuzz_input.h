#pragma once
// What the host-level fuzz targets share: the host reads files by path, so each input is written
// to a file of this process first; and the host log is silenced so that rejected inputs do not
// flood the fuzzer's output.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zbfuzz {

// Writes the input to the file `name` in a folder of this process (removed at exit; on a RAM
// file system when there is one) and returns its path.
std::string write_input(const uint8_t* data, size_t size, const std::string& name);

// Drops every host-log message from then on (idempotent).
void quiet_host_log();

}  // namespace zbfuzz
