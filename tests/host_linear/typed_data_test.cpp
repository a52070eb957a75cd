// Typed data in the linear view, on views built in memory: a structure member by member at each
// member's address, arrays element by element, named types resolved through the view's types,
// values read from the view's bytes in its byte order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "enhance_run.h"
#include "files.h"
#include "linear_lines.h"
#include "memory_view.h"

namespace {

using namespace BinaryNinja;
using namespace linear_test;

constexpr uint64_t kAt = 0x100;  // where each case's variable lies

Ref<Type> u(size_t width) { return Type::IntegerType(width, Confidence<bool>(false, 255)); }
Ref<Type> chr() { return Type::IntegerType(1, Confidence<bool>(true, 255), "char"); }

// A reference to the type named `name`, as wide as nothing until it is resolved in a view.
Ref<Type> reference(const std::string& name) {
  const QualifiedName n(name);
  Ref<NamedTypeReference> ref = new NamedTypeReference(UnknownNamedTypeClass, Type::GenerateAutoTypeId("test", n), n);
  return Type::NamedType(ref);
}

// Defines `type` in the view under `name` (with the id `reference(name)` names).
Ref<Type> define(BinaryView& view, const std::string& name, Ref<Type> type) {
  view.DefineType(Type::GenerateAutoTypeId("test", QualifiedName(name)), QualifiedName(name), type);
  return view.GetTypeByName(QualifiedName(name));
}

Ref<Type> structure(StructureBuilder& builder) { return Type::StructureType(builder.Finalize()); }

struct Case {
  std::string name;
  std::vector<uint8_t> bytes;                        // at kAt
  std::function<Ref<Type>(BinaryView&)> type;        // defines what it needs, returns the variable's type
  std::vector<std::string> lines;                    // expected, from kAt on (address column added)
  uint64_t end;                                      // first byte after the variable
};

std::vector<Case> cases() {
  std::vector<Case> out;

  // A structure with a gap, a nested structure named by reference, a union, bit fields, a string,
  // a byte array and a pointer; the variable's type is a reference to a reference to it.
  {
    Case c{"structure", {}, nullptr, {}, kAt + 0x28};
    c.bytes = {0x34, 0x12, 0xaa, 0xbb, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x11, 0x22,
               0x33, 0x44, 0xad, 0x16, 0x8d, 0x04, 'h',  'e',  'l',  'l',  'o',  0x00, 0xde, 0xad,
               0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    c.type = [](BinaryView& view) {
      StructureBuilder inner;
      inner.AddMemberAtOffset(u(1), "tag", 0);
      inner.SetWidth(4);
      define(view, "Inner", structure(inner));
      StructureBuilder either(UnionStructureType);
      either.AddMember(u(4), "word");
      either.AddMember(Type::ArrayType(u(1), 4), "bytes");
      Ref<Type> either_type = define(view, "Either", structure(either));
      StructureBuilder record;
      record.AddMemberAtOffset(u(2), "kind", 0);
      record.AddMemberAtOffset(u(4), "count", 4);
      record.AddMemberAtOffset(reference("Inner"), "inner", 8);
      record.AddMemberAtOffset(either_type, "either", 0xc);
      // The 32-bit word 0x048d16ad holds low = 5, mid = 0x55, high = 0x12345 from its lowest bit up.
      record.AddMemberAtBitOffset(u(4), "low", 0x80, 3);
      record.AddMemberAtBitOffset(u(4), "mid", 0x83, 7);
      record.AddMemberAtBitOffset(u(4), "high", 0x8a, 22);
      record.AddMemberAtOffset(Type::ArrayType(chr(), 6), "name", 0x14);
      record.AddMemberAtOffset(Type::ArrayType(u(1), 2), "raw", 0x1a);
      record.AddMemberAtOffset(Type::PointerType(8, Type::VoidType()), "next", 0x20);
      define(view, "Record", structure(record));
      define(view, "RecordAlias", reference("Record"));
      return reference("RecordAlias");
    };
    c.lines = {
        "RecordAlias var = {",
        "    uint16_t kind = 0x1234",
        "    { aa bb }",
        "    uint32_t count = 0x5",
        "    Inner inner = {",
        "        uint8_t tag = 0x7",
        "        { 00 00 00 }",
        "    }",
        "    union Either either = {",
        "        uint32_t word = 0x44332211",
        "        uint8_t[4] bytes = { 11 22 33 44 }",
        "    }",
        "    uint32_t low : 3 = 0x5",
        "    uint32_t mid : 7 = 0x55",
        "    uint32_t high : 22 = 0x12345",
        "    char[6] name = \"hello\"",
        "    uint8_t[2] raw = { de ad }",
        "    { 00 00 00 00 }",
        "    void* next = 0x100",
        "}",
    };
    out.push_back(std::move(c));
  }

  // An array of structures named by reference: the array type itself knows no width.
  {
    Case c{"array_of_structures", {1, 0, 2, 0, 3, 0, 4, 0}, nullptr, {}, kAt + 8};
    c.type = [](BinaryView& view) {
      StructureBuilder pair;
      pair.AddMember(u(2), "a");
      pair.AddMember(u(2), "b");
      define(view, "Pair", structure(pair));
      return Type::ArrayType(reference("Pair"), 2);
    };
    c.lines = {"Pair[2] var = {",       "    [0] = {", "        uint16_t a = 0x1", "        uint16_t b = 0x2",
               "    }",                 "    [1] = {", "        uint16_t a = 0x3", "        uint16_t b = 0x4",
               "    }",                 "}"};
    out.push_back(std::move(c));
  }

  // Runs of equal elements share a line that names the first and the last index.
  {
    Case c{"runs_of_equal_elements", {}, nullptr, {}, kAt + 24};
    for (uint32_t v : {7u, 7u, 7u, 9u, 0u, 0u})
      for (int i = 0; i < 4; ++i) c.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    c.type = [](BinaryView&) { return Type::ArrayType(u(4), 6); };
    c.lines = {"uint32_t[6] var = {", "    [0..2] = 0x7", "    [3] = 0x9", "    [4..5] = 0x0", "}"};
    out.push_back(std::move(c));
  }

  // Bytes sixteen to a line, each line at the address of its first byte.
  {
    Case c{"byte_rows", {}, nullptr, {}, kAt + 18};
    for (int i = 0; i < 18; ++i) c.bytes.push_back(static_cast<uint8_t>(0xa0 + i));
    c.type = [](BinaryView&) { return Type::ArrayType(u(1), 18); };
    c.lines = {"uint8_t[18] var = {", "    a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af", "    b0 b1", "}"};
    out.push_back(std::move(c));
  }

  // Characters as a string with escapes; without a terminating zero nothing is left out.
  {
    Case c{"string_with_escapes", {'a', '"', '\\', '\n', 0x01, 'z'}, nullptr, {}, kAt + 6};
    c.lines = {"char[6] var = \"a\\\"\\\\\\n\\x01z\""};
    c.type = [](BinaryView&) { return Type::ArrayType(chr(), 6); };
    out.push_back(std::move(c));
  }

  // An enumeration's value with the name of its enumerator.
  {
    Case c{"enumeration", {0x00, 0x04, 0x00, 0x00}, nullptr, {"enum Flags var = 0x400 (FLAG_B)"}, kAt + 4};
    c.type = [](BinaryView& view) {
      EnumerationBuilder flags;
      flags.AddMemberWithValue("FLAG_A", 0x100);
      flags.AddMemberWithValue("FLAG_B", 0x400);
      return define(view, "Flags", Type::EnumerationType(nullptr, flags.Finalize(), 4));
    };
    out.push_back(std::move(c));
  }

  // A reference to a type the view does not have stays one byte wide.
  {
    Case c{"unresolved_reference", {0x5a, 0x5b}, nullptr, {"Missing var = { 5a }"}, kAt + 1};
    c.type = [](BinaryView&) { return reference("Missing"); };
    out.push_back(std::move(c));
  }

  // References that name each other resolve to nothing: one byte, as any unresolved reference.
  {
    Case c{"reference_loop", {0x5a, 0x5b}, nullptr, {"Ping var = { 5a }"}, kAt + 1};
    c.type = [](BinaryView& view) {
      define(view, "Ping", reference("Pong"));
      define(view, "Pong", reference("Ping"));
      return reference("Ping");
    };
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<uint8_t> view_bytes(const Case& c) {
  std::vector<uint8_t> bytes(0x200, 0);
  std::memcpy(bytes.data() + kAt, c.bytes.data(), c.bytes.size());
  return bytes;
}

TEST(TypedData, EachKindOfTypeShowsItsLines) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    analysis_test::MemoryView mem(view_bytes(c), on("linux-x86_64"));
    const std::vector<LinearLine> untyped = linear_lines(mem.view());
    mem->DefineUserDataVariable(kAt, c.type(mem.view()));
    mem->DefineUserSymbol(new Symbol(DataSymbol, "var", kAt));
    const std::vector<LinearLine> typed = linear_lines(mem.view());

    // Every line of the variable lies between its start and its last byte, the closing line (if
    // any) at its last byte.
    std::vector<std::string> lines;
    for (const std::string& text : texts_between(typed, kAt, c.end)) lines.push_back(text.substr(at(0).size()));
    EXPECT_EQ(lines, c.lines);
    for (const LinearLine& l : typed) {
      if (l.address >= kAt && l.address < c.end) {
        EXPECT_EQ(l.type, DataVariableLineType) << l.text;
      } else if (l.address == c.end) {
        EXPECT_EQ(l.type, HexDumpLineType) << l.text;  // the hex dump resumes right after it
      }
    }
    if (c.lines.size() > 1) {
      const auto last = texts_between(typed, c.end - 1, c.end);
      ASSERT_FALSE(last.empty());
      EXPECT_EQ(last.back(), at(c.end - 1) + "}");
    }
    // Nothing outside the variable changed.
    ASSERT_FALSE(texts_between(typed, c.end, c.end + 1).empty());
    EXPECT_EQ(texts_between(typed, 0, kAt), texts_between(untyped, 0, kAt));
    EXPECT_EQ(texts_between(typed, (c.end + 15) / 16 * 16, UINT64_MAX),
              texts_between(untyped, (c.end + 15) / 16 * 16, UINT64_MAX));
    EXPECT_EQ(hex_lines_inside(typed, variable_ranges(mem.view())), std::vector<std::string>{});
  }
}

// Each line stands at the address of what it shows: a gap between members at the gap's first
// byte, the closing line at the structure's last byte.
TEST(TypedData, LinesStandAtTheAddressesOfWhatTheyShow) {
  analysis_test::MemoryView mem(std::vector<uint8_t>(0x40, 0), on("linux-x86_64"));
  StructureBuilder s;
  s.AddMemberAtOffset(u(8), "first", 0);
  s.AddMemberAtOffset(u(2), "second", 0x10);
  mem->DefineUserDataVariable(0x20, structure(s));
  std::vector<uint64_t> addresses;
  for (const LinearLine& l : linear_lines(mem.view())) {
    EXPECT_EQ(l.text.substr(0, at(0).size()), at(l.address)) << l.text;
    if (l.type == DataVariableLineType) addresses.push_back(l.address);
  }
  EXPECT_EQ(addresses, (std::vector<uint64_t>{0x20, 0x20, 0x28, 0x30, 0x31}));
}

// A variable that starts inside another is shown too, at its own address among the other's lines;
// no byte of either shows as raw bytes.
TEST(TypedData, AVariableInsideAnotherShowsAmongItsLines) {
  std::vector<uint8_t> bytes(0x40, 0);
  const char text[] = "hello world";
  std::memcpy(bytes.data() + 0x10, text, sizeof text);
  analysis_test::MemoryView mem(bytes, on("linux-x86_64"));
  StructureBuilder s;
  s.AddMember(u(4), "a");
  s.AddMember(u(4), "b");
  mem->DefineUserDataVariable(0x10, Type::ArrayType(chr(), sizeof text));
  mem->DefineUserDataVariable(0x16, Type::ArrayType(chr(), 6));
  mem->DefineUserDataVariable(0x1c, structure(s));
  mem->DefineUserDataVariable(0x20, u(2));
  const std::vector<LinearLine> lines = linear_lines(mem.view());
  std::vector<std::string> shown;
  for (const std::string& t : texts_between(lines, 0x10, 0x24)) shown.push_back(t.substr(at(0).size()));
  EXPECT_EQ(shown, (std::vector<std::string>{"char[12] data_10 = \"hello world\"", "char[6] data_16 = \"world\"",
                                             "struct { uint32_t a; uint32_t b; } data_1c = {", "    uint32_t a = 0x0",
                                             "    uint32_t b = 0x0", "uint16_t data_20 = 0x0", "}"}));
  EXPECT_EQ(hex_lines_inside(lines, variable_ranges(mem.view())), std::vector<std::string>{});
}

// A big-endian file's values read most significant byte first.
TEST(TypedData, ValuesAreReadInTheViewsByteOrder) {
  analysis_test::OpenView view = analysis_test::open_database(zbtest::fixture_path("elf", "linux-aarch64-be.so"));
  ASSERT_TRUE(view);
  const uint64_t start = view->GetStart();
  const std::vector<uint8_t> bytes = view->ReadBuffer(start, 4);
  ASSERT_EQ(bytes.size(), 4u);
  StructureBuilder s;
  s.AddMember(u(2), "high");
  s.AddMember(u(2), "low");
  view->DefineUserDataVariable(start, structure(s));
  const std::string text = dump_text(linear_lines(*view));
  const auto expect_member = [&](const std::string& name, uint8_t first, uint8_t second) {
    const std::string line = fmt::format("uint16_t {} = {:#x}", name, first << 8 | second);
    EXPECT_NE(text.find(line), std::string::npos) << line;
  };
  expect_member("high", bytes[0], bytes[1]);
  expect_member("low", bytes[2], bytes[3]);
}

}  // namespace
