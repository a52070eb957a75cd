// Types a database may hold that no real program has: arrays far larger than the view, structures
// nested in themselves or thousands deep. The linear view shows each with a bounded number of lines
// and still gives no byte of them to a hex dump.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "linear_lines.h"
#include "memory_view.h"

namespace {

using namespace BinaryNinja;
using namespace linear_test;

constexpr uint64_t kViewSize = 0x1000;

Ref<Type> u32() { return Type::IntegerType(4, Confidence<bool>(false, 255)); }

Ref<Type> reference(const std::string& name) {
  Ref<NamedTypeReference> ref = new NamedTypeReference(UnknownNamedTypeClass, "", QualifiedName(name));
  return Type::NamedType(ref);
}

// The lines of the variable of `type` at 0 in a view of zeros, after `define` has added the types
// it needs.
std::vector<LinearLine> variable_lines(const std::function<Ref<Type>(BinaryView&)>& define,
                                       std::vector<uint8_t> bytes = std::vector<uint8_t>(kViewSize, 0)) {
  analysis_test::MemoryView mem(bytes, on("linux-x86_64"));
  mem->DefineUserDataVariable(0, define(mem.view()));
  std::vector<LinearLine> lines = linear_lines(mem.view());
  EXPECT_EQ(hex_lines_inside(lines, variable_ranges(mem.view())), std::vector<std::string>{});
  return lines;
}

TEST(BoundedTypes, AnArrayLargerThanTheViewIsFoldedWithItsCount) {
  const uint64_t count = uint64_t{1} << 40;
  const auto lines = variable_lines([&](BinaryView&) { return Type::ArrayType(u32(), count); });
  std::vector<std::string> texts;
  for (const LinearLine& l : lines) texts.push_back(l.text);
  const uint64_t shown = kViewSize / 4;
  EXPECT_EQ(texts, (std::vector<std::string>{
                       at(0) + fmt::format("uint32_t[{}] data_0 = {{", count),
                       at(0) + fmt::format("    [0..{}] = 0x0", shown - 1),
                       at(kViewSize - 1) + fmt::format("    ... {} more elements", count - shown),
                       at(kViewSize - 1) + "}",
                   }));
}

TEST(BoundedTypes, ALongArrayOfDistinctValuesIsFoldedAfterItsFirstElements) {
  std::vector<uint8_t> bytes(kViewSize, 0);
  const uint64_t count = kViewSize / 4;
  for (uint64_t i = 0; i < count; ++i) {
    bytes[i * 4] = static_cast<uint8_t>(i);
    bytes[i * 4 + 1] = static_cast<uint8_t>(i >> 8);
  }
  const auto lines = variable_lines([&](BinaryView&) { return Type::ArrayType(u32(), count); }, bytes);
  ASSERT_GE(lines.size(), 4u);
  // Element lines [0], [1], ... each with its own value, then one line that counts the rest.
  const size_t elements = lines.size() - 3;
  EXPECT_LT(elements, count);
  for (size_t i = 0; i < elements; ++i)
    EXPECT_EQ(lines[1 + i].text, at(i * 4) + fmt::format("    [{}] = {:#x}", i, i));
  EXPECT_EQ(lines[1 + elements].text, at(elements * 4) + fmt::format("    ... {} more elements", count - elements));
}

TEST(BoundedTypes, StructuresNestedInThemselvesStopAtADepthAndALineCount) {
  struct Case {
    std::string name;
    std::function<Ref<Type>(BinaryView&)> define;
  };
  const Case cases[] = {
      // Two members of its own type: a full binary tree if nothing stopped it.
      {"self", [](BinaryView& view) {
         StructureBuilder s;
         s.AddMemberAtOffset(reference("Self"), "left", 0);
         s.AddMemberAtOffset(reference("Self"), "right", 8);
         s.SetWidth(16);
         view.DefineUserType(QualifiedName("Self"), Type::StructureType(s.Finalize()));
         return reference("Self");
       }},
      // A chain of a thousand structures, each holding the next.
      {"chain", [](BinaryView& view) {
         Ref<Type> inner = u32();
         for (int i = 0; i < 1000; ++i) {
           StructureBuilder s;
           s.AddMember(inner, "inner");
           inner = Type::StructureType(s.Finalize());
         }
         return inner;
       }},
      // A structure whose member is an array of itself, a million deep.
      {"array_of_self", [](BinaryView& view) {
         StructureBuilder s;
         s.AddMemberAtOffset(Type::ArrayType(reference("Many"), 1000000), "many", 0);
         s.SetWidth(kViewSize);
         view.DefineUserType(QualifiedName("Many"), Type::StructureType(s.Finalize()));
         return reference("Many");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = variable_lines(c.define);
    size_t variable = 0;
    size_t depth = 0;
    for (const LinearLine& l : lines) {
      if (l.type != DataVariableLineType) continue;
      ++variable;
      depth = std::max(depth, l.text.find_first_not_of(' ', at(0).size()) - at(0).size());
    }
    EXPECT_GT(variable, 2u);
    EXPECT_LT(variable, 10000u);
    EXPECT_LT(depth, 4u * 100);
  }
}

// A structure with a huge width and an array with a huge count whose width cannot even be counted
// in 64 bits: both end where the view ends.
TEST(BoundedTypes, WidthsBeyondTheViewEndWithIt) {
  for (const uint64_t count : {uint64_t{1} << 62, UINT64_MAX}) {
    SCOPED_TRACE(count);
    const auto lines = variable_lines([&](BinaryView&) {
      StructureBuilder s;
      s.AddMember(u32(), "value");
      s.AddMember(Type::ArrayType(u32(), count), "tail");
      return Type::StructureType(s.Finalize());
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, at(kViewSize - 1) + "}");
    for (const LinearLine& l : lines) EXPECT_EQ(l.type, DataVariableLineType) << l.text;
  }
}

}  // namespace
