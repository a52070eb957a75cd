// Runtime functions and their unwind data against llvm-readobj --unwind.
#include <gtest/gtest.h>

#include "pe_fixture.hpp"

namespace {

using namespace ZUVO;
using zbtest::Node;
using zbtest::num;
using zbtest::PeFixture;

using PeUnwind = PeFixture;

bool yes(const Node& n, std::string_view key) {
  const std::string* v = n.get(key);
  return v && *v == "Yes";
}

void check_x64(const PE::Binary& bin, const PE::RuntimeFunctionX64& rf, const Node& o) {
  const uint64_t base = bin.imagebase();
  EXPECT_EQ(base + rf.rva_start(), num(o, "StartAddress"));
  EXPECT_EQ(base + rf.rva_end(), num(o, "EndAddress"));
  EXPECT_EQ(base + rf.unwind_rva(), num(o, "UnwindInfoAddress"));
  const Node* ui = o.child("UnwindInfo");
  ASSERT_TRUE(ui);
  const auto* info = rf.unwind_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, num(*ui, "Version"));
  ASSERT_TRUE(ui->child("Flags"));
  EXPECT_EQ(info->flags, zbtest::number(ui->child("Flags")->header));
  EXPECT_EQ(info->sizeof_prologue, num(*ui, "PrologSize"));
  EXPECT_EQ(info->count_opcodes, num(*ui, "UnwindCodeCount"));
  EXPECT_EQ(info->raw_opcodes.size(), info->count_opcodes * 2u);
  if (*ui->get("FrameRegister") == "-") {
    EXPECT_EQ(info->frame_reg, 0);
  } else {
    EXPECT_EQ(info->frame_reg, num(*ui, "FrameRegister"));
    EXPECT_EQ(info->frame_reg_offset, num(*ui, "FrameOffset"));
  }
  if (ui->get("Handler")) {
    ASSERT_TRUE(info->handler);
    EXPECT_EQ(base + *info->handler, num(*ui, "Handler"));
  } else {
    EXPECT_FALSE(info->handler);
  }
}

void check_arm64(const PE::Binary& bin, const PE::RuntimeFunctionAArch64& rf, const Node& o) {
  using FLAGS = PE::RuntimeFunctionAArch64::PACKED_FLAGS;
  const uint64_t base = bin.imagebase();
  EXPECT_EQ(base + rf.rva_start(), num(o, "Function"));
  if (o.get("Fragment")) {
    EXPECT_EQ(rf.flag(), yes(o, "Fragment") ? FLAGS::PACKED_FRAGMENT : FLAGS::PACKED);
    const auto* p = rf.packed();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->function_length_bytes(), num(o, "FunctionLength"));
    EXPECT_EQ(rf.length(), num(o, "FunctionLength"));
    EXPECT_EQ(p->reg_f, num(o, "RegF"));
    EXPECT_EQ(p->reg_i, num(o, "RegI"));
    EXPECT_EQ(p->h != 0, yes(o, "HomedParameters"));
    EXPECT_EQ(p->cr, num(o, "CR"));
    EXPECT_EQ(p->frame_size_bytes(), num(o, "FrameSize"));
    EXPECT_FALSE(rf.unpacked());
    return;
  }
  EXPECT_EQ(rf.flag(), FLAGS::UNPACKED);
  EXPECT_EQ(base + rf.xdata_rva(), num(o, "ExceptionRecord"));
  const Node* ed = o.child("ExceptionData");
  ASSERT_TRUE(ed);
  const auto* x = rf.unpacked();
  ASSERT_TRUE(x);
  EXPECT_EQ(x->xdata_rva, rf.xdata_rva());
  EXPECT_EQ(bin.rva_to_offset(x->xdata_rva).value_or(0), x->xdata_offset);
  EXPECT_EQ(x->function_length_bytes(), num(*ed, "FunctionLength"));
  EXPECT_EQ(x->version, num(*ed, "Version"));
  EXPECT_EQ(x->X, yes(*ed, "ExceptionData"));
  EXPECT_EQ(x->E, yes(*ed, "EpiloguePacked"));
  EXPECT_EQ(x->code_word_count() * 4u, num(*ed, "ByteCodeLength"));
  EXPECT_EQ(x->unwind_code.size(), x->code_word_count() * 4u);

  // Where the parts of the record lie, from the layout rules: header word(s), epilog scopes,
  // unwind codes, handler.
  const uint64_t header = x->has_extended_header ? 8 : 4;
  if (x->E) {
    EXPECT_EQ(x->epilog_count, num(*ed, "EpilogueOffset"));
    EXPECT_TRUE(x->epilog_scopes.empty());
    EXPECT_EQ(x->epilog_scopes_offset, 0u);
  } else {
    const uint64_t count = num(*ed, "EpilogueScopes");
    EXPECT_EQ(x->epilog_scope_count(), count);
    ASSERT_EQ(x->epilog_scopes.size(), count);
    EXPECT_EQ(x->epilog_scopes_offset, count ? header : 0);
    const Node* list = ed->child("EpilogueScopes");
    auto scopes = list ? list->children_named("EpilogueScope") : std::vector<const Node*>{};
    ASSERT_EQ(scopes.size(), count);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(x->epilog_scopes[i].start_offset, num(*scopes[i], "StartOffset"));
      EXPECT_EQ(x->epilog_scopes[i].start_index, num(*scopes[i], "EpilogueStartIndex"));
    }
  }
  const uint64_t codes_at = header + x->epilog_scopes.size() * 4;
  EXPECT_EQ(x->unwind_code_offset, x->code_word_count() ? codes_at : 0);
  const Node* handler = ed->child("ExceptionHandler");
  if (x->X) {
    ASSERT_TRUE(handler);
    EXPECT_EQ(x->exception_handler_offset, codes_at + x->code_word_count() * 4u);
    EXPECT_EQ(base + x->exception_handler, num(*handler, "Routine"));
  } else {
    EXPECT_FALSE(handler);
    EXPECT_EQ(x->exception_handler_offset, 0u);
  }
}

TEST_P(PeUnwind, RuntimeFunctionsMatchReadobj) {
  Node o = oracle("--unwind --file-headers");
  const Node* list = o.child("UnwindInformation");
  auto entries = list ? list->children_named("RuntimeFunction") : std::vector<const Node*>{};
  const auto exceptions = bin_->exceptions();
  ASSERT_EQ(exceptions.size(), entries.size());
  const uint64_t pdata = num(*o.find("DataDirectory"), "ExceptionTableRVA");
  const uint64_t record = bin_->machine() == PE::MACHINE_TYPES::ARM64 ? 8 : 12;
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const PE::ExceptionInfo& e = exceptions[i];
    // The record's own file offset leads back to its place in the exception directory.
    EXPECT_EQ(bin_->offset_to_virtual_address(e.offset(), 0).value_or(0),
              bin_->imagebase() + pdata + i * record);
    if (const auto* x64 = e.as<PE::RuntimeFunctionX64>()) {
      EXPECT_EQ(bin_->machine(), PE::MACHINE_TYPES::AMD64);
      check_x64(*bin_, *x64, *entries[i]);
    } else if (const auto* arm = e.as<PE::RuntimeFunctionAArch64>()) {
      EXPECT_EQ(bin_->machine(), PE::MACHINE_TYPES::ARM64);
      EXPECT_EQ(uint32_t(e.arch()), 1u);
      check_arm64(*bin_, *arm, *entries[i]);
    } else {
      ADD_FAILURE() << "entry of unknown kind";
    }
  }
}

// The ARM64 library holds each unwind form the analysis distinguishes.
TEST(PeUnwindForms, Arm64LibraryHasEveryForm) {
  auto bin = PE::Parser::parse(zbtest::fixture_path("pe", "library_aarch64.dll"));
  ASSERT_TRUE(bin);
  bool packed = false, handler = false, scopes = false, two_scopes = false, extended = false;
  for (const auto& e : bin->exceptions()) {
    const auto* rf = e.as<PE::RuntimeFunctionAArch64>();
    ASSERT_TRUE(rf);
    packed |= rf->packed() != nullptr;
    if (const auto* x = rf->unpacked()) {
      handler |= x->X && x->exception_handler != 0;
      scopes |= !x->epilog_scopes.empty();
      two_scopes |= x->epilog_scopes.size() == 2;
      extended |= x->has_extended_header && x->extended_epilog_count > 31;
    }
  }
  EXPECT_TRUE(packed);
  EXPECT_TRUE(handler);
  EXPECT_TRUE(scopes);
  EXPECT_TRUE(two_scopes);
  EXPECT_TRUE(extended);
}

INSTANTIATE_TEST_SUITE_P(Dlls, PeUnwind, ::testing::Values("library_x86_64.dll", "library_aarch64.dll",
                                                           "dep_x86_64.dll", "dep_aarch64.dll"),
                         zbtest::file_test_name);

}  // namespace
