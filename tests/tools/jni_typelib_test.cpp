// jni-typelib-builder on the machine's jni.h: the library "JNI" for linux-aarch64 that the JNI
// pass loads, read back through the host API.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "binaryninjaapi.h"
#include "tool_runner.h"

namespace {

using namespace BinaryNinja;
namespace fs = std::filesystem;

const std::string kJniHeader = std::string(ZB_JNI_HEADER_DIR) + "/jni.h";
const std::string kJniIncludeDir = std::string(ZB_JNI_HEADER_DIR) + "/linux";

// The functions jni.h declares at file scope, read from the header itself: "JNICALL name(" (the
// function-pointer members of its structures read "(JNICALL *name)" and do not match).
std::set<std::string> declared_functions(const std::string& header) {
  const std::string text = zbtest::read_file(header);
  static const std::regex declaration(R"(JNICALL\s+(\w+)\s*\()");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

std::set<std::string> names_of(const std::vector<QualifiedNameAndType>& entries) {
  std::set<std::string> names;
  for (const auto& entry : entries) names.insert(entry.name.GetString());
  return names;
}

class JniTypelibBuilder : public tools_test::ToolTest {
protected:
  zbtest::ProcessResult build(const std::string& header, const std::string& output, const fs::path& cwd = {}) {
    return run("jni-typelib-builder", {header, output}, {{"BN_INCLUDE_DIR", kJniIncludeDir}}, cwd);
  }
};

TEST_F(JniTypelibBuilder, WritesTheJniLibraryForLinuxAarch64) {
  const fs::path output = work_ / "android-jni.bntl";
  const auto result = build(kJniHeader, output.string());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Include dir: " + kJniIncludeDir + "\n"), std::string::npos);
  EXPECT_NE(result.err.find("Typelib written to " + output.string() + "\n"), std::string::npos);

  Ref<TypeLibrary> library = TypeLibrary::LoadFromFile(output.string());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->GetName(), "JNI");
  ASSERT_TRUE(library->GetArchitecture());
  EXPECT_EQ(library->GetArchitecture()->GetName(), "aarch64");
  EXPECT_EQ(library->GetPlatformNames(), std::vector<std::string>{"linux-aarch64"});
  EXPECT_TRUE(library->IsFinalized());

  // Every function the header declares is a named object with a function type; nothing else is.
  const std::set<std::string> functions = declared_functions(kJniHeader);
  ASSERT_TRUE(functions.count("JNI_OnLoad")) << "oracle read no function";
  EXPECT_EQ(names_of(library->GetNamedObjects()), functions);
  for (const auto& object : library->GetNamedObjects())
    EXPECT_EQ(object.type->GetClass(), FunctionTypeClass) << object.name.GetString();

  // The names the JNI pass needs.
  Ref<Type> jint = library->GetNamedType(QualifiedName("jint"));
  ASSERT_TRUE(jint);
  EXPECT_EQ(jint->GetClass(), IntegerTypeClass);
  EXPECT_EQ(jint->GetWidth(), 4u);
  for (const char* name : {"JavaVM", "JNIEnv", "jobject", "jclass"})
    EXPECT_TRUE(library->GetNamedType(QualifiedName(name))) << name;

  // The log lists what was added, one line per entry.
  const auto lines = tools_test::lines_of(result.err);
  size_t func_lines = 0, type_lines = 0;
  for (const std::string& line : lines) {
    func_lines += line.rfind("[FUNC] ", 0) == 0;
    type_lines += line.rfind("[TYPE] ", 0) == 0;
  }
  EXPECT_EQ(func_lines, functions.size());
  EXPECT_EQ(type_lines, library->GetNamedTypes().size());
  EXPECT_NE(result.err.find("Adding Functions (#" + std::to_string(functions.size()) + ")\n"), std::string::npos);
  EXPECT_NE(result.err.find("Adding Types (#" + std::to_string(type_lines) + ")\n"), std::string::npos);
}

TEST_F(JniTypelibBuilder, ARelativeOutputIsWrittenThereAndLoggedAbsolute) {
  const auto result = build(kJniHeader, "jni.bntl", work_.path());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(fs::exists(work_ / "jni.bntl"));
  EXPECT_NE(result.err.find("Typelib written to " + (work_ / "jni.bntl").string() + "\n"), std::string::npos)
      << result.err;
}

TEST_F(JniTypelibBuilder, WithoutIncludeDirTheParserGetsAnEmptyOne) {
  // jni.h then misses jni_md.h: the parse fails and nothing is written.
  const fs::path output = work_ / "jni.bntl";
  const auto result = run("jni-typelib-builder", {kJniHeader, output.string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("Include dir: \n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("JNI Parsing with errors: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("jni_md.h"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(JniTypelibBuilder, AHeaderWithoutFunctionsStillGivesALibraryOfItsTypes) {
  const fs::path output = work_ / "types.bntl";
  const auto result = build(std::string(ZB_TOOLS_FIXTURE_SRC) + "/types_only.h", output.string());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Adding Functions (#0)\n"), std::string::npos);
  EXPECT_EQ(result.err.find("[FUNC] "), std::string::npos);

  Ref<TypeLibrary> library = TypeLibrary::LoadFromFile(output.string());
  ASSERT_TRUE(library);
  EXPECT_TRUE(library->GetNamedObjects().empty());  // the variable last_pair is dropped
  EXPECT_TRUE(library->GetNamedType(QualifiedName("handle_t")));
  EXPECT_TRUE(library->GetNamedType(QualifiedName("pair")));
}

}  // namespace
