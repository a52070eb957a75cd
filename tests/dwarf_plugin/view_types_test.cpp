// The order the export takes the view's types in: the order of their qualified names, as the
// host's BinaryView::GetTypes gives them, also where a name of several components sorts
// differently from its joined text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwarf_plugin/view_types.hpp"
#include "export_harness.h"

namespace {

using namespace BinaryNinja;

TEST(ExportTypeOrder, FollowsTheQualifiedNames) {
  test_views::OpenView view = dwptest::raw_x86_64_view();
  ASSERT_TRUE(view);
  const std::vector<QualifiedName> names = {
      QualifiedName("b"),          QualifiedName("a0"),  QualifiedName(std::vector<std::string>{"a", "b"}),
      QualifiedName("a"),          QualifiedName("A"),   QualifiedName(std::vector<std::string>{"a", "a0"}),
      QualifiedName("a_c"),        QualifiedName("ab"),  QualifiedName(std::vector<std::string>{"a0", "z"}),
      QualifiedName("\xc3\xa9t\xc3\xa9"),
  };
  for (size_t i = 0; i < names.size(); ++i)
    view->DefineUserType(names[i], Type::IntegerType(1 + i % 8, true, "int_" + std::to_string(i)));

  std::vector<BNType*> expected;
  for (const auto& [name, type] : view->GetTypes()) expected.push_back(type->GetObject());
  std::vector<BNType*> listed;
  for (const Ref<Type>& type : dwarf_plugin::types_in_name_order(*view)) listed.push_back(type->GetObject());

  ASSERT_EQ(expected.size(), names.size());
  EXPECT_EQ(listed, expected);
}

}  // namespace
