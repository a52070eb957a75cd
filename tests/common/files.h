#pragma once
// Fixture paths, whole-file reads and writes, and test names made from file names.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zbtest {

// The fixture `name` built into the fixture folder of `area` ("elf", "pe", "views", ...).
std::string fixture_path(const std::string& area, const std::string& name);

// Every byte of the file at `path`; empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);

// Writes `bytes` as the file `name` in `dir` (created when missing) and returns its path.
std::string write_bytes(const std::filesystem::path& dir, const std::string& name,
                        const std::vector<uint8_t>& bytes);

// A test name for a file parameter: its last path component with every character that is not a
// letter or a digit replaced by '_'.
std::string file_test_name(const ::testing::TestParamInfo<std::string>& param);

}  // namespace zbtest
