// "ZUVO\Enhance Analysis" run by bnrun on Android shared objects built by clang and lld, with
// packed relocations plus RELR and with packed relocations alone; the saved database is read
// back and compared with llvm-readobj on the same file.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <string>

#include "android_objects.h"
#include "files.h"
#include "oracle.h"
#include "packed_fields.h"
#include "user_session.h"

namespace analysis_elf_test {
namespace {

using namespace BinaryNinja;

class EnhanceAnalysis : public testing::TestWithParam<AndroidObject> {
protected:
  void SetUp() override {
    facts_ = read_facts(GetParam().file());
    ASSERT_FALSE(facts_.relocations.empty());
    run_ = session_.enhance(GetParam().file(), session_.file("out.bndb"));
    ASSERT_TRUE(ran_without_jni_library(run_)) << run_.log;
    view_ = open_database(session_.file("out.bndb"));
    ASSERT_TRUE(view_) << run_.log;
  }
  void TearDown() override {
    if (view_) view_->GetFile()->Close();
  }

  uint64_t symbol(const std::string& name) const {
    auto it = facts_.defined_symbols.find(name);
    EXPECT_NE(it, facts_.defined_symbols.end()) << name;
    return it == facts_.defined_symbols.end() ? 0 : it->second;
  }
  bool left_as_processed(const OracleRelocation& r) const { return facts_.left_as_processed(r); }
  const OracleRelocation* relocation_at(uint64_t offset) const {
    for (const auto& r : facts_.relocations)
      if (r.offset == offset) return &r;
    return nullptr;
  }

  UserSession session_;
  ElfFacts facts_;
  RunResult run_;
  Ref<BinaryView> view_;
};

// Every slot of the packed and RELR tables holds what the dynamic linker would put there at the
// link address; an undefined symbol is reported and its slot untouched.
TEST_P(EnhanceAnalysis, SlotsHoldTheRelocatedValues) {
  size_t checked = 0;
  for (const OracleRelocation& r : facts_.relocations) {
    if (!ElfFacts::from_packed_or_relr(r)) continue;
    SCOPED_TRACE(fmt::format("0x{:x} {} {}", r.offset, r.type, r.symbol));
    const uint64_t in_view = read_word(*view_, r.offset, facts_.address_size);
    const auto expected = facts_.relocated_value(r);
    if (!expected) {
      EXPECT_EQ(in_view, facts_.file_word(r.offset));
      EXPECT_NE(run_.log.find(fmt::format("ZUVO couldn't apply relocation: 0x{:010x} - {}", r.offset, r.type)),
                std::string::npos)
          << run_.log;
      continue;
    }
    EXPECT_EQ(in_view, *expected);
    if (left_as_processed(r)) {
      EXPECT_NE(run_.log.find(fmt::format("Relocation 0x{:010x} already processed", r.offset)), std::string::npos);
    }
    ++checked;
  }
  EXPECT_GE(checked, 10u);
}

// Slots are typed by what they point at: code, strings of four and more characters, anything else.
TEST_P(EnhanceAnalysis, SlotsAreTypedByTheirTargets) {
  const size_t ptr = facts_.address_size;
  struct Expect {
    std::string array;
    size_t count;
    std::string slot_type;
  };
  const std::string function_pointer = "void (*)()";
  const std::vector<Expect> expectations = {
      {"callbacks", 2, function_pointer}, {"long_strings", 3, "char* const"}, {"short_strings", 3, "void*"},
      {"data_pointers", 3, "void*"},      {"opaque", 1, "void*"}};
  const std::vector<std::string> long_strings = {"alpha", "bravo charlie", "delta echo foxtrot"};
  Ref<Platform> platform = view_->GetDefaultPlatform();
  for (const Expect& e : expectations) {
    for (size_t i = 0; i < e.count; ++i) {
      const uint64_t slot = symbol(e.array) + i * ptr;
      SCOPED_TRACE(fmt::format("{}[{}] at 0x{:x}", e.array, i, slot));
      const OracleRelocation* r = relocation_at(slot);
      ASSERT_NE(r, nullptr);
      if (left_as_processed(*r)) continue;  // not written, so not typed either
      EXPECT_EQ(variable_type(*view_, slot), e.slot_type);
      const uint64_t target = read_word(*view_, slot, ptr);
      if (e.slot_type == function_pointer) {
        EXPECT_TRUE(view_->GetAnalysisFunction(platform, target));
      }
      if (e.array == "long_strings") {
        EXPECT_EQ(view_->ReadBuffer(target, long_strings[i].size()),
                  std::vector<uint8_t>(long_strings[i].begin(), long_strings[i].end()));
        EXPECT_EQ(variable_type(*view_, target), fmt::format("char[{}]", long_strings[i].size() + 1));
      }
    }
  }
  // The GOT slots of the data the code reaches through it point at writable data.
  for (const OracleRelocation& r : facts_.relocations) {
    if (r.type.ends_with("GLOB_DAT") && !left_as_processed(r)) {
      EXPECT_EQ(variable_type(*view_, r.offset), "void*");
    }
  }
}

// The packed table is typed field by field, the RELR table as one array of address-sized words.
TEST_P(EnhanceAnalysis, TablesAreTyped) {
  const char* packed_name = facts_.sections.count(".rela.dyn") ? ".rela.dyn" : ".rel.dyn";
  ASSERT_TRUE(facts_.sections.count(packed_name));
  const OracleSection& packed = facts_.sections.at(packed_name);
  const std::vector<uint8_t> table(facts_.bytes.begin() + static_cast<long>(packed.offset),
                                   facts_.bytes.begin() + static_cast<long>(packed.offset + packed.size));
  const std::vector<PackedField> fields = packed_fields(table, packed.address);
  ASSERT_GT(fields.size(), 5u);
  EXPECT_EQ(variable_type(*view_, packed.address), "char[4]");
  for (const PackedField& f : fields) {
    SCOPED_TRACE(fmt::format("{} at 0x{:x}", f.name, f.address));
    EXPECT_EQ(symbol_name(*view_, f.address), f.name);
    if (f.name == "format") continue;
    EXPECT_EQ(variable_type(*view_, f.address), sleb128_type_text(f.size));
    DataVariable var;
    ASSERT_TRUE(view_->GetDataVariableAtAddress(f.address, var));
    EXPECT_EQ(var.type.GetValue()->GetWidth(), f.size);
  }

  auto relr = facts_.sections.find(".relr.dyn");
  ASSERT_EQ(relr != facts_.sections.end(), GetParam().packing == "relr");
  if (relr != facts_.sections.end()) {
    EXPECT_EQ(symbol_name(*view_, relr->second.address), "r_relr");
    EXPECT_EQ(variable_type(*view_, relr->second.address),
              fmt::format("uintptr_t[{}]", relr->second.size / facts_.address_size));
  }
}

INSTANTIATE_TEST_SUITE_P(AndroidObjects, EnhanceAnalysis, testing::ValuesIn(android_objects("pointers")),
                         android_object_name);

}  // namespace
}  // namespace analysis_elf_test
