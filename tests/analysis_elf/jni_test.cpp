// The JNI pass as a user meets it: the type library built from the machine's jni.h in the user
// directory, the load hook's prototype, native methods the user tagged and a second run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files.h"
#include "user_session.h"

namespace analysis_elf_test {
namespace {

using namespace BinaryNinja;

// Name of the tag type the plug-in creates on its first run. The first test counts tag types with
// this name after the second run and expects exactly one.
const char kTagType[] = "ZUVO - Android JNI Function";
// Raw symbol name of the native method that tag_native_method retypes and tags.
const char kNative[] = "Java_com_example_Native_add";

std::string fixture() { return zbtest::fixture_path("analysis_elf", "pointers-aarch64-relr.so"); }

// Linear search over the analysis functions by raw symbol name. It returns the first match, or
// null when no function has that name; callers turn null into a failed assertion.
Ref<Function> function_named(BinaryView& view, const std::string& name) {
  for (const auto& f : view.GetAnalysisFunctionList()) {
    if (Ref<Symbol> s = f->GetSymbol(); s && s->GetRawName() == name) return f;
  }
  return nullptr;
}

// Opens `database`, tags the native method as the user does (after giving it a type whose first
// parameters have generated names), and saves the result as `tagged`.
void tag_native_method(const std::string& database, const std::string& tagged) {
  Ref<BinaryView> view = open_database(database);
  ASSERT_TRUE(view);
  ViewCloser closer(view);
  Ref<TagType> tag_type = view->GetTagType(kTagType);
  ASSERT_TRUE(tag_type) << "the first run creates the tag type";
  Ref<Function> native = function_named(*view, kNative);
  ASSERT_TRUE(native);
  Ref<Platform> platform = view->GetDefaultPlatform();
  // The 64-bit type fills the first two parameters. The second run with the library is expected to
  // make them JNIEnv* env and jobject thiz, while a and b keep int32_t.
  const Confidence<Ref<Type>> i64(Type::IntegerType(8, true), BN_FULL_CONFIDENCE);
  const Confidence<Ref<Type>> i32(Type::IntegerType(4, true), BN_FULL_CONFIDENCE);
  // The generated names arg1 and arg2 mark what the pass may replace. Without the library, the
  // second test checks that arg1 survives because JNIEnv cannot be parsed.
  native->SetUserType(Type::FunctionType(i32, platform->GetDefaultCallingConvention(),
                                         {FunctionParameter("arg1", i64), FunctionParameter("arg2", i64),
                                          FunctionParameter("a", i32), FunctionParameter("b", i32)}));
  // The tag uses the tag type found above from the first run. The text "native" is only the tag's
  // data.
  native->AddUserFunctionTag(new Tag(tag_type, "native"));
  // The tagged view is saved as its own database, so the next enhance run starts from it rather
  // than from the raw file.
  ASSERT_TRUE(view->CreateDatabase(tagged, new SaveSettings()));
}

TEST(AndroidJni, LibraryGivesTheLoadHookAndTaggedMethodsTheirTypes) {
  UserSession session;
  session.install_jni_library();
  // The first run works on the raw shared object with the user-directory library installed. Its
  // log must show the library being attached.
  const RunResult first = session.enhance(fixture(), session.file("first.bndb"));
  ASSERT_EQ(first.exit_code, 0) << first.log;
  EXPECT_NE(first.log.find("Adding typelib: JNI"), std::string::npos) << first.log;
  {
    Ref<BinaryView> view = open_database(session.file("first.bndb"));
    ASSERT_TRUE(view);
    ViewCloser closer(view);
    EXPECT_TRUE(view->GetTypeLibrary("JNI"));
    Ref<Function> hook = function_named(*view, "JNI_OnLoad");
    ASSERT_TRUE(hook);
    // JNI_OnLoad must carry this prototype as a user type, spelled with the library's jint and
    // JavaVM names.
    EXPECT_EQ(hook->GetType()->GetString(), "jint (JavaVM* vm, void* reserved)");
    EXPECT_TRUE(hook->HasUserType());
  }

  tag_native_method(session.file("first.bndb"), session.file("tagged.bndb"));
  // The second run starts from the tagged database, where the JNI library is already attached.
  const RunResult second = session.enhance(session.file("tagged.bndb"), session.file("second.bndb"));
  ASSERT_EQ(second.exit_code, 0) << second.log;
  // The library is attached already: no second copy.
  EXPECT_EQ(second.log.find("Adding typelib: JNI"), std::string::npos) << second.log;

  Ref<BinaryView> view = open_database(session.file("second.bndb"));
  ASSERT_TRUE(view);
  ViewCloser closer(view);
  Ref<Function> native = function_named(*view, kNative);
  ASSERT_TRUE(native);
  // Four parameters must remain: only the first two gain JNI names and types, and a and b stay as
  // the user set them.
  const std::vector<FunctionParameter> params = native->GetType()->GetParameters();
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0].name, "env");
  EXPECT_EQ(params[0].type.GetValue()->GetString(), "JNIEnv*");
  EXPECT_EQ(params[1].name, "thiz");
  EXPECT_EQ(params[1].type.GetValue()->GetString(), "jobject");
  EXPECT_EQ(params[2].name, "a");
  EXPECT_EQ(params[3].name, "b");
  EXPECT_EQ(params[3].type.GetValue()->GetString(), "int32_t");
  EXPECT_EQ(native->GetReturnType().GetValue()->GetString(), "int32_t");
  // Counting by name catches a duplicate tag type that the second run might add.
  size_t tag_types = 0;
  for (const auto& t : view->GetTagTypes()) tag_types += t->GetName() == kTagType;
  EXPECT_EQ(tag_types, 1u);
}

TEST(AndroidJni, WithoutTheLibraryEachParseIsReported) {
  UserSession session;
  const RunResult first = session.enhance(fixture(), session.file("first.bndb"));
  // Without the library the run must exit 1, and only the expected library and prototype errors
  // may appear.
  ASSERT_TRUE(ran_without_jni_library(first)) << first.log;
  EXPECT_NE(first.log.find("Can't find typelib: aarch64/android-jni.bntl"), std::string::npos) << first.log;
  EXPECT_NE(first.log.find("Can't parse JNI_OnLoad prototype: "), std::string::npos) << first.log;

  tag_native_method(session.file("first.bndb"), session.file("tagged.bndb"));
  const RunResult second = session.enhance(session.file("tagged.bndb"), session.file("second.bndb"));
  ASSERT_TRUE(ran_without_jni_library(second)) << second.log;
  EXPECT_NE(second.log.find("Can't parse JNIEnv: "), std::string::npos) << second.log;
  Ref<BinaryView> view = open_database(session.file("second.bndb"));
  ASSERT_TRUE(view);
  ViewCloser closer(view);
  Ref<Function> native = function_named(*view, kNative);
  ASSERT_TRUE(native);
  const std::vector<FunctionParameter> params = native->GetType()->GetParameters();
  ASSERT_EQ(params.size(), 4u);
  // The failed JNIEnv parse leaves the user's type untouched.
  EXPECT_EQ(params[0].name, "arg1");  // kept its type and name
}

TEST(AndroidJni, DamagedLibraryIsReportedWithItsPath) {
  UserSession session;
  session.install_jni_library();
  // The path climbs from work to the user directory, where install_jni_library wrote the file.
  // Truncating it leaves text that is not a type library.
  const std::string library = session.file("../user/aarch64/android-jni.bntl");
  std::ofstream(library, std::ios::trunc) << "{ not a type library";
  const RunResult run = session.enhance(fixture(), session.file("out.bndb"));
  // The host logs the damaged library as an error while the command runs: bnrun fails the run, but
  // the analysis went on and the database is saved.
  EXPECT_EQ(run.exit_code, 1) << run.log;
  // The database is written even though the run fails.
  EXPECT_TRUE(std::filesystem::exists(session.file("out.bndb"))) << run.log;
  EXPECT_NE(run.log.find("Can't load typelibrary: "), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("android-jni.bntl"), std::string::npos);
}

}  // namespace
}  // namespace analysis_elf_test
