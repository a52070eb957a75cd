/*
 * Lists the Android fixture objects for parameterised tests: one source crossed with two packings
 * and four machines gives eight entries. Each entry's file path, printed form and test name come
 * from its three fields.
 */
#include "android_objects.h"

#include "files.h"

namespace analysis_elf_test {

std::string AndroidObject::file() const {
  // For example, ("pointers", "aarch64", "relr") names "pointers-aarch64-relr.so" among the
  // analysis_elf fixtures.
  return zbtest::fixture_path("analysis_elf", source + "-" + machine + "-" + packing + ".so");
}

void PrintTo(const AndroidObject& object, std::ostream* os) {
  *os << object.source << "-" << object.machine << "-" << object.packing;
}

// Packing is the outer loop, so all four "relr" entries come before the "aps2" ones.
std::vector<AndroidObject> android_objects(const std::string& source) {
  std::vector<AndroidObject> out;
  for (const char* packing : {"relr", "aps2"}) {
    for (const char* machine : {"aarch64", "armv7", "x86_64", "i686"}) out.push_back({source, machine, packing});
  }
  return out;
}

// The source is left out, so names stay unique only within a single source's list.
std::string android_object_name(const testing::TestParamInfo<AndroidObject>& info) {
  return info.param.machine + "_" + info.param.packing;
}

}  // namespace analysis_elf_test
