// Names made up for types whose text is empty. The host here prints a text for every float and
// function type, so these rules are checked on the naming itself.
#include <gtest/gtest.h>

#include "dwarf_plugin/generated_names.hpp"

namespace {

TEST(GeneratedNames, FloatsWithoutATextAreNamedByWidth) {
  struct Case {
    const char* text;
    uint64_t width;
    const char* name;
  };
  const Case cases[] = {
      {"", 8, "double"},  {"", 4, "float"},  {"", 10, "float10"},      {"", 2, "float2"},
      {"", 16, "float16"}, {"real", 8, "real"}, {"long double", 10, "long double"},
  };
  for (const Case& c : cases) EXPECT_EQ(dwarf_plugin::float_name(c.text, c.width), c.name) << c.width;
}

TEST(GeneratedNames, ArraysAndFunctionTypesAreNumberedFromOne) {
  EXPECT_EQ(dwarf_plugin::array_label(1), "__array_1__");
  EXPECT_EQ(dwarf_plugin::array_label(12), "__array_12__");
  EXPECT_EQ(dwarf_plugin::function_type_name(1), "__function_1__");
  EXPECT_EQ(dwarf_plugin::function_type_name(3), "__function_3__");
}

}  // namespace
