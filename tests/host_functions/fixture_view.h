#pragma once
// Views of the function fixtures: the .text bytes mapped at their address in a raw view, with the
// platform of the fixture's target, and llvm-objdump's listing of the same file.
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "objdump_listing.h"

namespace fntest {

struct FixtureTarget {
  std::string name;      // file stem suffix: shapes_<name>.so
  std::string platform;  // platform the code runs on
  IsaFamily isa;
};
inline void PrintTo(const FixtureTarget& t, std::ostream* os) { *os << t.name; }

const std::vector<FixtureTarget>& fixture_targets();

struct FixtureView {
  BinaryNinja::Ref<BinaryNinja::BinaryView> view;
  BinaryNinja::Ref<BinaryNinja::Platform> platform;
  std::vector<ObjdumpFunction> functions;
  std::string path;
};

std::string fixture_path(const std::string& name);
// Empty view on failure (with a test failure recorded).
FixtureView open_fixture(const FixtureTarget& target);
// A raw view over `bytes` at address 0 with the named platform as its default.
BinaryNinja::Ref<BinaryNinja::BinaryView> raw_view(const std::vector<uint8_t>& bytes, const std::string& platform);

}  // namespace fntest
