// A file whose symbol tables put a hundred thousand global symbols at one address, through
// bndb-create as a user runs it, and the database it writes opened again.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "readobj_oracle.h"
#include "test_support.h"
#include "view_fixture.h"
#include "view_queries.h"

namespace {

constexpr int kSymbols = 100000;

// The assembly: a function `entry` whose one instruction every symbol also names.
std::string crowded_source() {
  std::string source = "  .text\n  .globl entry\n  .type entry,@function\nentry:\n";
  for (int i = 0; i < kSymbols; ++i) {
    const std::string name = "s" + std::to_string(i);
    source += "  .globl " + name + "\n" + name + ":\n";
  }
  return source + "  ret\n";
}

TEST(CrowdedAddress, HundredThousandSymbolsAtOneAddressMakeADatabase) {
  zbtest::TempDir dir, user;
  const std::string source = (dir / "crowded.s").string(), object = (dir / "crowded.so").string();
  const std::string database = (dir / "crowded.bndb").string();
  zbtest::write_file(source, crowded_source());
  const auto built = zbtest::run_process(
      {ZB_CLANG, "--target=x86_64-linux-gnu", "-shared", "-nostdlib", "-fuse-ld=lld", "-o", object, source});
  ASSERT_EQ(built.exit_code, 0) << built.err;

  // The oracle: every named symbol of both tables at the address of `entry`.
  uint64_t address = 0;
  std::set<std::string> expected;
  const auto symbols = test_views::readobj_blocks(test_views::readobj("--syms --dyn-syms", object), "Symbol");
  for (const auto& s : symbols)
    if (s.text("Name") == "entry") address = s.number("Value");
  ASSERT_NE(address, 0u);
  for (const auto& s : symbols)
    if (s.number("Value") == address && !s.text("Name").empty() && s.text("Type") != "Section")
      expected.insert(s.text("Name"));
  ASSERT_EQ(expected.size(), static_cast<size_t>(kSymbols) + 1);

  // The deadline guards against a hang only: a run that never ends is stopped after ten minutes.
  const auto run = zbtest::run_process({"/usr/bin/timeout", "600", ZB_BNDB_CREATE, object, database},
                                       {{"BN_USER_DIRECTORY", user.path().string()}});
  ASSERT_NE(run.exit_code, 124) << "bndb-create did not finish";
  ASSERT_EQ(run.exit_code, 0) << run.err;

  auto view = test_views::load(database);
  ASSERT_TRUE(view);
  const auto names = test_views::raw_names_at(view, address);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  EXPECT_EQ(names.size(), expected.size());
  BinaryNinja::Ref<BinaryNinja::Symbol> preferred = view->GetSymbolByAddress(address, BinaryNinja::NameSpace());
  ASSERT_TRUE(preferred);
  EXPECT_TRUE(expected.count(preferred->GetRawName())) << preferred->GetRawName();
  EXPECT_EQ(preferred->GetBinding(), GlobalBinding);
}

}  // namespace
