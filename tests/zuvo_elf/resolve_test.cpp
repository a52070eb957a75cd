// Relocated values of the dynamic relocations, computed from the ELF rules over what
// llvm-readobj reports (relocations, dynamic symbols, program headers) for the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fixtures.hpp"
#include "readobj.hpp"
#include "zuvo/elf.hpp"

namespace zuvo_elf_test {
namespace {

using ZUVO::errc;
using ZUVO::ELF::Relocation;

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

enum class Rule { Relative, Symbol, Other };

Rule rule_of(const std::string& type) {
  if (ends_with(type, "_RELATIVE")) return Rule::Relative;
  if (ends_with(type, "_GLOB_DAT") || ends_with(type, "_JUMP_SLOT") || type == "R_X86_64_64" ||
      type == "R_386_32" || type == "R_ARM_ABS32" || type == "R_AARCH64_ABS64") {
    return Rule::Symbol;
  }
  return Rule::Other;
}

class Resolve : public ::testing::TestWithParam<std::string> {};

TEST_P(Resolve, FollowsTheElfRules) {
  const std::string path = GetParam();
  auto bin = ZUVO::ELF::Parser::parse(path);
  ASSERT_TRUE(bin);

  const auto segments = oracle_segments(path);
  const uint64_t image_base = oracle_image_base(segments);
  EXPECT_EQ(bin->imagebase(), image_base);
  const bool is_32 = oracle_header(path).klass == 1;
  const uint64_t mask = is_32 ? 0xffffffffull : ~uint64_t{0};

  std::map<std::string, OracleSymbol> symbols;
  for (const auto& s : oracle_symbols(path, true)) {
    if (!s.name.empty()) symbols.emplace(s.name, s);
  }

  // Pair our entries with the oracle's by (offset, type name); the table comparison checks
  // that the two lists are the same.
  auto expected = oracle_relocations(path);
  std::vector<const Relocation*> ours;
  for (const auto& r : bin->relocations()) ours.push_back(&r);
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return std::tie(a.offset, a.type, a.symbol) < std::tie(b.offset, b.type, b.symbol);
  });
  std::stable_sort(ours.begin(), ours.end(), [](const Relocation* a, const Relocation* b) {
    const std::string an = ZUVO::ELF::to_string(a->type()), bn = ZUVO::ELF::to_string(b->type());
    const std::string as = a->symbol() ? a->symbol()->name() : "", bs = b->symbol() ? b->symbol()->name() : "";
    return std::make_tuple(a->address(), an, as) < std::make_tuple(b->address(), bn, bs);
  });
  ASSERT_EQ(ours.size(), expected.size());

  size_t checked_relative = 0, checked_symbol = 0, checked_undefined = 0;
  for (const uint64_t base : {image_base, uint64_t{image_base + 0x7f0000000ull}, uint64_t{0x10000}}) {
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& e = expected[i];
      const Relocation& r = *ours[i];
      SCOPED_TRACE(path + " " + e.type + " at " + std::to_string(e.offset) + " sym " + e.symbol);
      ASSERT_EQ(r.address(), e.offset);
      const uint64_t addend = static_cast<uint64_t>(e.addend.value_or(0));
      auto value = r.resolve(base);
      switch (rule_of(e.type)) {
        case Rule::Relative:
          ASSERT_TRUE(value);
          EXPECT_EQ(*value, (base - image_base + addend) & mask);
          ++checked_relative;
          break;
        case Rule::Symbol: {
          if (e.symbol.empty()) {
            ASSERT_TRUE(value);
            EXPECT_EQ(*value, addend & mask);
            break;
          }
          auto s = symbols.find(e.symbol);
          ASSERT_NE(s, symbols.end());
          if (s->second.section == 0) {
            ASSERT_FALSE(value);
            EXPECT_EQ(value.error_code(), errc::unresolved);
            ++checked_undefined;
          } else if (s->second.type == 10 || s->second.type == 6) {
            ASSERT_FALSE(value);  // IFUNC and TLS symbols need the loader's run-time state
          } else {
            ASSERT_TRUE(value);
            const uint64_t moved = s->second.section == 0xfff1 ? s->second.value
                                                               : s->second.value - image_base + base;
            EXPECT_EQ(*value, (moved + addend) & mask);
            ++checked_symbol;
          }
          break;
        }
        case Rule::Other:
          ASSERT_FALSE(value);
          EXPECT_EQ(value.error_code(), errc::not_supported);
          break;
      }
    }
  }
  // Every fixture library has relocations of each kind; a silent skip would hide a fault.
  if (path.find("/elf/") != std::string::npos && path.find("exe") == std::string::npos &&
      path.find("pie") == std::string::npos) {
    EXPECT_GT(checked_relative, 0u);
    EXPECT_GT(checked_symbol, 0u);
    EXPECT_GT(checked_undefined, 0u);
  }
}

std::vector<std::string> linked_files() {
  std::vector<std::string> files;
  for (const auto& n : fixture_names()) {
    if (!ends_with(n, ".o") && n != "android-note.so" && n != "linux-plain.so") files.push_back(fixture(n));
  }
  for (const auto& lib : system_libraries()) files.push_back(lib);
  return files;
}

INSTANTIATE_TEST_SUITE_P(Files, Resolve, ::testing::ValuesIn(linked_files()), zbtest::file_test_name);

// The value an entry without an explicit addend gets excludes the slot's content: the caller
// adds it, so the loaded slot is content + load bias.
TEST(Resolve, ImplicitAddendIsLeftToTheCaller) {
  auto bin = ZUVO::ELF::Parser::parse(fixture("linux-i386.so"));
  ASSERT_TRUE(bin);
  size_t seen = 0;
  for (const auto& r : bin->relocations()) {
    if (r.type() != Relocation::TYPE::I386_RELATIVE) continue;
    ASSERT_EQ(r.encoding(), Relocation::ENCODING::REL);
    auto value = r.resolve(bin->imagebase() + 0x1000);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 0x1000u);
    ++seen;
  }
  EXPECT_GT(seen, 0u);
}

// A slot size the relocation pass can use: known widths for the dynamic types, all ones for
// COPY-like types without one.
TEST(Resolve, SizesOfDynamicTypes) {
  auto bin = ZUVO::ELF::Parser::parse(fixture("linux-x86_64.so"));
  ASSERT_TRUE(bin);
  for (const auto& r : bin->relocations()) {
    const std::string name = ZUVO::ELF::to_string(r.type());
    if (name == "R_X86_64_RELATIVE" || name == "R_X86_64_GLOB_DAT" || name == "R_X86_64_JUMP_SLOT" ||
        name == "R_X86_64_64" || name == "R_X86_64_DTPMOD64" || name == "R_X86_64_DTPOFF64") {
      EXPECT_EQ(r.size(), 64u) << name;
    }
  }
  auto arm = ZUVO::ELF::Parser::parse(fixture("linux-armv7.so"));
  ASSERT_TRUE(arm);
  for (const auto& r : arm->relocations()) EXPECT_EQ(r.size(), 32u) << ZUVO::ELF::to_string(r.type());
}

}  // namespace
}  // namespace zuvo_elf_test
