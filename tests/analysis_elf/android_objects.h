#pragma once
// The Android shared objects of the fixtures: each source linked for every Android machine, with
// its packed table alone or with a RELR table.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace analysis_elf_test {

struct AndroidObject {
  std::string source;   // "pointers", "absolute"
  std::string machine;  // "aarch64", "armv7", "x86_64", "i686"
  std::string packing;  // "relr": packed + RELR; "aps2": packed alone
  std::string file() const;
};

void PrintTo(const AndroidObject& object, std::ostream* os);

// Every machine and packing of `source`.
std::vector<AndroidObject> android_objects(const std::string& source);

// "<machine>_<packing>", a test name.
std::string android_object_name(const testing::TestParamInfo<AndroidObject>& info);

}  // namespace analysis_elf_test
