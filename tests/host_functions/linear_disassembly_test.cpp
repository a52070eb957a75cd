// The linear disassembly of a view, walked the way a text dump walks it, shows what the analysis
// and the user change: new functions, written bytes, data variables.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fixture_view.h"

namespace {

using namespace BinaryNinja;
using namespace fntest;

struct Dump {
  std::string text;                     // every line's tokens, then a line feed
  std::vector<LinearDisassemblyLine> lines;
};

Dump dump(BinaryView* view) {
  Dump out;
  Ref<DisassemblySettings> settings = DisassemblySettings::GetDefaultLinearSettings();
  Ref<LinearViewObject> object = LinearViewObject::CreateDisassembly(view, settings);
  Ref<LinearViewCursor> cursor = new LinearViewCursor(object);
  cursor->SeekToBegin();
  while (!cursor->IsBeforeBegin() && !cursor->IsAfterEnd()) {
    for (auto& line : cursor->GetLines()) {
      for (const auto& t : line.contents.tokens) out.text += t.text;
      out.text += '\n';
      out.lines.push_back(std::move(line));
    }
    cursor->Next();
  }
  return out;
}

std::string line_text(const LinearDisassemblyLine& line) {
  std::string s;
  for (const auto& t : line.contents.tokens) s += t.text;
  return s;
}

const LinearDisassemblyLine* code_line_at(const Dump& d, uint64_t address) {
  for (const auto& l : d.lines)
    if (l.type == CodeDisassemblyLineType && l.contents.addr == address) return &l;
  return nullptr;
}

TEST(LinearDisassembly, EveryLineIsOneLineAndTheViewIsCoveredInOrder) {
  auto fx = open_fixture(fixture_targets()[1]);  // aarch64
  ASSERT_TRUE(fx.view);
  const Dump d = dump(fx.view);
  ASSERT_FALSE(d.lines.empty());
  uint64_t previous = 0;
  uint64_t hex_bytes = 0;
  for (const auto& l : d.lines) {
    for (const auto& t : l.contents.tokens) EXPECT_EQ(t.text.find_first_of("\r\n"), std::string::npos);
    EXPECT_GE(l.contents.addr, previous);
    previous = l.contents.addr;
    for (const auto& t : l.contents.tokens) hex_bytes += t.type == HexDumpByteValueToken;
  }
  // No function yet: every byte of the view shows in a hex-dump line.
  EXPECT_EQ(hex_bytes, fx.view->GetLength());
}

TEST(LinearDisassembly, NewFunctionShowsItsHeaderAndInstructionsAtObjdumpsAddresses) {
  auto fx = open_fixture(fixture_targets()[1]);
  ASSERT_TRUE(fx.view);
  const ObjdumpFunction* loop = nullptr;
  for (const auto& f : fx.functions)
    if (f.name == "loop_sum") loop = &f;
  ASSERT_TRUE(loop);
  const Dump before = dump(fx.view);
  const std::string name = fmt::format("sub_{:x}", loop->start);
  EXPECT_EQ(before.text.find(name), std::string::npos);

  ASSERT_TRUE(fx.view->CreateUserFunction(fx.platform, loop->start));
  const Dump after = dump(fx.view);
  EXPECT_NE(before.text, after.text);
  bool header = false;
  for (const auto& l : after.lines)
    header = header || (l.type == FunctionHeaderLineType && line_text(l).find(name) != std::string::npos);
  EXPECT_TRUE(header) << "no header naming " << name;
  for (const auto& i : loop->insns) {
    const auto* line = code_line_at(after, i.address);
    ASSERT_TRUE(line) << "no instruction line at 0x" << std::hex << i.address;
    ASSERT_TRUE(line->function);
    EXPECT_EQ(line->function->GetStart(), loop->start);
    bool mnemonic = false;
    for (const auto& t : line->contents.tokens) mnemonic = mnemonic || (t.type == InstructionToken && t.text == i.mnemonic);
    EXPECT_TRUE(mnemonic) << "0x" << std::hex << i.address << ": " << line_text(*line) << " vs " << i.mnemonic;
  }
}

TEST(LinearDisassembly, WrittenBytesChangeTheText) {
  auto fx = open_fixture(fixture_targets()[1]);
  ASSERT_TRUE(fx.view);
  const ObjdumpFunction& leaf = fx.functions.front();
  ASSERT_TRUE(fx.view->CreateUserFunction(fx.platform, leaf.start));
  const Dump before = dump(fx.view);
  const uint8_t nop[] = {0x1f, 0x20, 0x03, 0xd5};
  ASSERT_EQ(fx.view->Write(leaf.start, nop, sizeof nop), sizeof nop);
  const Dump after = dump(fx.view);
  const auto* line = code_line_at(after, leaf.start);
  ASSERT_TRUE(line);
  EXPECT_NE(line_text(*line).find("nop"), std::string::npos) << line_text(*line);
  EXPECT_NE(before.text, after.text);

  // Bytes outside any function: the hex dump changes.
  const uint8_t marker[] = {0xab, 0xcd};
  ASSERT_EQ(fx.view->Write(0x10, marker, sizeof marker), sizeof marker);
  EXPECT_NE(dump(fx.view).text.find("ab cd"), std::string::npos);
}

TEST(LinearDisassembly, EmptyViewHasNoLines) {
  Ref<FileMetadata> file = new FileMetadata();
  Ref<BinaryView> view = new BinaryView(BNCreateRawViewFromData(file->GetObject(), nullptr, 0));
  file->Close();
  EXPECT_TRUE(dump(view).lines.empty());
}

}  // namespace

namespace {

TEST(LinearDisassembly, HeaderShowsTheFunctionTypeAndNameAndCommentsFollowInstructions) {
  auto view = raw_view({0x48, 0x89, 0xf8, 0xc3}, "linux-x86_64");  // mov rax, rdi ; ret
  ASSERT_TRUE(view);
  Ref<Function> f = view->CreateUserFunction(nullptr, 0);
  ASSERT_TRUE(f);
  const std::string plain = dump(view).text;
  EXPECT_NE(plain.find("void sub_0()"), std::string::npos) << plain;

  Ref<Platform> platform = Platform::GetByName("linux-x86_64");
  f->SetUserType(Type::FunctionType(
      Confidence<Ref<Type>>(Type::IntegerType(8, Confidence<bool>(true, 255))),
      Confidence<Ref<CallingConvention>>(platform->GetDefaultCallingConvention()),
      {FunctionParameter("value", Type::IntegerType(8, Confidence<bool>(true, 255)))}));
  view->DefineUserSymbol(new Symbol(FunctionSymbol, "identity", 0));
  f->SetCommentForAddress(3, "back\nto the caller");
  const Dump typed = dump(view);
  EXPECT_NE(typed.text.find("int64_t identity(int64_t value)"), std::string::npos) << typed.text;
  const auto* ret = code_line_at(typed, 3);
  ASSERT_TRUE(ret);
  // The comment's line break does not split the line.
  EXPECT_NE(line_text(*ret).find("back to the caller"), std::string::npos) << line_text(*ret);
}

}  // namespace

namespace {

TEST(LinearDisassembly, DataVariablesShowTypeNameAndCurrentValue) {
  std::vector<uint8_t> bytes(64, 0);
  bytes[0x20] = 0x78;
  bytes[0x21] = 0x56;
  bytes[0x22] = 0x34;
  bytes[0x23] = 0x12;
  auto view = raw_view(bytes, "linux-x86_64");
  ASSERT_TRUE(view);
  const std::string before = dump(view).text;
  EXPECT_EQ(before.find("data_20"), std::string::npos);

  view->DefineUserDataVariable(0x20, Confidence<Ref<Type>>(Type::IntegerType(4, Confidence<bool>(false, 255))));
  const Dump typed = dump(view);
  EXPECT_NE(before, typed.text);
  const LinearDisassemblyLine* line = nullptr;
  for (const auto& l : typed.lines)
    if (l.type == DataVariableLineType && l.contents.addr == 0x20) line = &l;
  ASSERT_TRUE(line) << typed.text;
  const std::string text = line_text(*line);
  EXPECT_NE(text.find("uint32_t"), std::string::npos) << text;
  EXPECT_NE(text.find("data_20"), std::string::npos) << text;
  EXPECT_NE(text.find("0x12345678"), std::string::npos) << text;
  // The variable's four bytes are no longer in any hex-dump line.
  for (const auto& l : typed.lines)
    for (const auto& t : l.contents.tokens) {
      if (t.type == HexDumpByteValueToken) {
        EXPECT_TRUE(t.address < 0x20 || t.address >= 0x24) << std::hex << t.address;
      }
    }

  // A symbol names it; a written value shows.
  view->DefineUserSymbol(new Symbol(DataSymbol, "counter", 0x20));
  const uint8_t value[] = {0x01, 0x00, 0x00, 0x00};
  view->Write(0x20, value, sizeof value);
  const std::string after = dump(view).text;
  EXPECT_NE(after.find("uint32_t counter = 0x1"), std::string::npos) << after;
}

}  // namespace
