// Printing qualified names.
#include <gtest/gtest.h>

#include "binaryninja/to_string.hpp"

using BinaryNinja::QualifiedName;
using binaryninja::to_string;

namespace {

QualifiedName with_join(const std::vector<std::string>& components, const std::string& join) {
  return QualifiedName(BinaryNinja::NameList(join, components));
}

TEST(ToString, Cases) {
  struct Case {
    QualifiedName name;
    std::string text;
  };
  const Case cases[] = {
      {QualifiedName(), ""},
      {QualifiedName(std::vector<std::string>{""}), ""},
      {QualifiedName("single"), "single"},
      {QualifiedName(std::vector<std::string>{"std", "string"}), "std::string"},
      {QualifiedName(std::vector<std::string>{"", "x"}), "::x"},
      {QualifiedName(std::vector<std::string>{"a", "", "b"}), "a::::b"},
      {QualifiedName(std::vector<std::string>{"x", ""}), "x::"},
      {with_join({"outer", "inner", "leaf"}, "."), "outer.inner.leaf"},
      {with_join({"a", "b"}, ""), "ab"},
      {QualifiedName(std::vector<std::string>{"std", "vector<int, std::allocator<int> >"}),
       "std::vector<int, std::allocator<int> >"},
      {QualifiedName("operator new[] `x` {}%"), "operator new[] `x` {}%"},
      {QualifiedName(std::vector<std::string>{"ns with space", "fn(int)"}), "ns with space::fn(int)"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_string(c.name), c.text) << c.text;
}

}  // namespace
