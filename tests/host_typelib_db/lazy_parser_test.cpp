// The C parser's libclang is loaded only by a parse: a process that starts the core and opens a
// view has not mapped it, a source-file parse loads it in its own child process, and a type
// string parsed in this process loads it here.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "binaryninjaapi.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
using tldb_test::TempDir;

// True when this process has any libclang shared object mapped.
bool libclang_mapped() {
  std::ifstream maps("/proc/self/maps");
  EXPECT_TRUE(maps) << "no /proc/self/maps";
  for (std::string line; std::getline(maps, line);)
    if (line.find("/libclang") != std::string::npos) return true;
  return false;
}

TEST(LazyTypeParser, OpeningAViewLeavesLibclangUnloadedUntilAParseInThisProcess) {
  ASSERT_FALSE(libclang_mapped()) << "the test program itself maps libclang";

  Ref<BinaryView> view = Load(std::string(TLDB_FIXTURE_DIR) + "/libapp-aarch64.so", true, "{}");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetTypeName(), "ELF");
  EXPECT_FALSE(libclang_mapped()) << "starting the core and opening a view loaded libclang";

  // A source file is parsed in a child process: it parses, and this process still has no libclang.
  TempDir dir;
  const std::string header = dir.write("pair.h", "struct pair { int a; long b; };\nlong sum(struct pair* p);\n");
  Ref<Platform> platform = Platform::GetByName("linux-aarch64");
  ASSERT_TRUE(platform);
  std::map<QualifiedName, Ref<Type>> types, variables, functions;
  std::string errors;
  ASSERT_TRUE(platform->ParseTypesFromSourceFile(header, types, variables, functions, errors, {})) << errors;
  auto pair = types.find(QualifiedName("pair"));
  ASSERT_NE(pair, types.end());
  EXPECT_EQ(pair->second->GetWidth(), 16u);  // int, padding to 8, long on AArch64
  EXPECT_TRUE(functions.contains(QualifiedName("sum")));
  EXPECT_FALSE(libclang_mapped()) << "a source-file parse loaded libclang into the calling process";

  // A type string is parsed in this process: it parses, and libclang is now mapped here (which
  // also shows that the checks above would have seen it).
  QualifiedNameAndType parsed;
  ASSERT_TRUE(view->ParseTypeString("long long counter", parsed, errors, {}, true)) << errors;
  EXPECT_EQ(parsed.name.GetString(), "counter");
  ASSERT_TRUE(parsed.type);
  EXPECT_EQ(parsed.type->GetWidth(), 8u);
  EXPECT_TRUE(libclang_mapped());

  view->GetFile()->Close();
}

}  // namespace
