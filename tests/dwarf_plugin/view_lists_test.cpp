// The order the export takes the view's types and data variables in: the order of the host's
// BinaryView::GetTypes (by qualified name, also where a name of several components sorts
// differently from its joined text) and BinaryView::GetDataVariables (by address).
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dwarf_plugin/view_lists.hpp"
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

  std::vector<std::pair<std::string, BNType*>> expected;
  for (const auto& [name, type] : view->GetTypes()) expected.emplace_back(name.GetString(), type->GetObject());
  std::vector<std::pair<std::string, BNType*>> listed;
  dwarf_plugin::for_each_type_in_name_order(*view, [&](const QualifiedName& name, Type& type) {
    listed.emplace_back(name.GetString(), type.GetObject());
  });

  ASSERT_EQ(expected.size(), names.size());
  EXPECT_EQ(listed, expected);
}

TEST(ExportVariableOrder, FollowsTheAddresses) {
  test_views::OpenView view = dwptest::raw_x86_64_view();
  ASSERT_TRUE(view);
  const uint64_t addresses[] = {0x300, 0x10, 0x1f00, 0x18, 0x200, 0x11};
  for (size_t i = 0; i < std::size(addresses); ++i)
    view->DefineUserDataVariable(addresses[i], Type::IntegerType(1 + i % 4, i % 2 == 0));

  std::vector<std::pair<uint64_t, BNType*>> expected;
  for (const auto& [address, variable] : view->GetDataVariables())
    expected.emplace_back(address, variable.type.GetValue()->GetObject());
  std::vector<std::pair<uint64_t, BNType*>> listed;
  for (const DataVariable& variable : dwarf_plugin::data_variables_in_address_order(*view))
    listed.emplace_back(variable.address, variable.type.GetValue()->GetObject());

  ASSERT_EQ(expected.size(), std::size(addresses));
  EXPECT_EQ(listed, expected);
}

}  // namespace
