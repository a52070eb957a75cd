// A slot that already holds a pointer keeps its type when the command relocates it; any other
// variable there gives way to the slot's pointer type.
#include <gtest/gtest.h>

#include "files.h"
#include "oracle.h"
#include "user_session.h"

namespace analysis_elf_test {
namespace {

using namespace BinaryNinja;

TEST(ExistingSlotTypes, PointersStayOtherTypesGiveWay) {
  const std::string file = zbtest::fixture_path("analysis_elf", "pointers-aarch64-relr.so");
  const ElfFacts facts = read_facts(file);
  const uint64_t string_slot = facts.defined_symbols.at("long_strings");
  const uint64_t data_slot = facts.defined_symbols.at("data_pointers");
  UserSession session;
  {
    // The file as the host opens it, before the command ran, with types of the user's at two slots.
    Ref<BinaryView> view = Load(file, true);
    ASSERT_TRUE(view);
    ViewCloser closer(view);
    view->DefineDataVariable(string_slot, Confidence<Ref<Type>>(
                                              Type::PointerType(view->GetDefaultArchitecture().GetPtr(),
                                                                Type::IntegerType(4, true)), BN_FULL_CONFIDENCE));
    view->DefineDataVariable(data_slot, Confidence<Ref<Type>>(Type::IntegerType(8, false), BN_FULL_CONFIDENCE));
    ASSERT_EQ(variable_type(*view, string_slot), "int32_t*");
    ASSERT_EQ(variable_type(*view, data_slot), "uint64_t");
    ASSERT_TRUE(view->CreateDatabase(session.file("retyped.bndb"), new SaveSettings()));
  }
  const RunResult run = session.enhance(session.file("retyped.bndb"), session.file("enhanced.bndb"));
  ASSERT_TRUE(ran_without_jni_library(run)) << run.log;
  Ref<BinaryView> view = open_database(session.file("enhanced.bndb"));
  ASSERT_TRUE(view);
  ViewCloser closer(view);
  EXPECT_EQ(variable_type(*view, string_slot), "int32_t*");
  EXPECT_EQ(variable_type(*view, data_slot), "void*");
}

}  // namespace
}  // namespace analysis_elf_test
