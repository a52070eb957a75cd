// Type libraries: written from a parse of jni.h, read back equal, rejected cleanly when damaged,
// attached to views whose type parser then knows their names.
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <string>

#include "binaryninjaapi.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
using tldb_test::LogCapture;
using tldb_test::TempDir;

// The library jni-typelib-builder makes: functions as named objects, types as named types.
Ref<TypeLibrary> jni_library() {
  Ref<Platform> platform = Platform::GetByName("linux-aarch64");
  std::map<QualifiedName, Ref<Type>> types, variables, functions;
  std::string errors;
  const bool ok = platform->ParseTypesFromSourceFile(std::string(JNI_HEADER_DIR) + "/jni.h", types, variables,
                                                     functions, errors, {std::string(JNI_HEADER_DIR) + "/linux"});
  EXPECT_TRUE(ok) << errors;
  Ref<TypeLibrary> lib = new TypeLibrary(platform->GetArchitecture(), "JNI");
  for (const auto& [name, type] : functions) lib->AddNamedObject(name, type);
  for (const auto& [name, type] : types) lib->AddNamedType(name, type);
  lib->AddPlatform(platform);
  lib->Finalize();
  return lib;
}

void expect_same_entries(const std::vector<QualifiedNameAndType>& a, const std::vector<QualifiedNameAndType>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    ASSERT_TRUE(a[i].type && b[i].type);
    EXPECT_TRUE(*a[i].type == *b[i].type) << a[i].name.GetString() << ": " << a[i].type->GetString() << " vs "
                                          << b[i].type->GetString();
  }
}

Json::Value read_json(const std::string& path) {
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(tldb_test::read_text(path));
  EXPECT_TRUE(Json::parseFromStream(builder, in, &doc, &errors)) << errors;
  return doc;
}

std::string json_text(const Json::Value& v) {
  Json::StreamWriterBuilder builder;
  return Json::writeString(builder, v);
}

TEST(TypeLibraryFile, JniLibraryLoadsBackEqual) {
  TempDir dir;
  Ref<TypeLibrary> lib = jni_library();
  const std::string path = dir.path("android-jni.bntl");
  ASSERT_TRUE(lib->WriteToFile(path));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"android-jni.bntl"});  // no temporary left

  Ref<TypeLibrary> back = TypeLibrary::LoadFromFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetName(), "JNI");
  ASSERT_TRUE(back->GetArchitecture());
  EXPECT_EQ(back->GetArchitecture()->GetName(), "aarch64");
  EXPECT_EQ(back->GetPlatformNames(), std::vector<std::string>{"linux-aarch64"});
  EXPECT_TRUE(back->IsFinalized());
  const auto objects = back->GetNamedObjects();
  EXPECT_GE(objects.size(), 5u);
  expect_same_entries(lib->GetNamedObjects(), objects);
  expect_same_entries(lib->GetNamedTypes(), back->GetNamedTypes());
  for (const char* name : {"jint", "JavaVM", "JNIEnv", "jobject", "jclass"})
    EXPECT_TRUE(back->GetNamedType(QualifiedName(name))) << name;
}

// Every kind of detail a type can carry survives the file.
TEST(TypeLibraryFile, KeepsEveryPartOfATypeFaithfully) {
  TempDir dir;
  Ref<Platform> platform = Platform::GetByName("windows-x86_64");
  Ref<Architecture> arch = platform->GetArchitecture();
  StructureBuilder sb(UnionStructureType, true);
  sb.AddMemberAtOffset(Confidence<Ref<Type>>(Type::IntegerType(4, Confidence<bool>(false, 100), "DWORD"), 120),
                       "bits", 2, true, PublicAccess, StaticScope, 3, 5);
  sb.AddMember(Type::FloatType(10), "ld");
  sb.SetAlignment(16);
  Ref<Type> st = Type::StructureType(sb.Finalize());
  EnumerationBuilder eb;
  eb.AddMemberWithValue("HIGH", 0xffffffffffffffffull);
  eb.AddMember("NEXT");
  Ref<Type> en = Type::EnumerationType(arch, eb.Finalize(), 8, Confidence<bool>(true, 7));
  NamedTypeReferenceBuilder nb(ClassNamedTypeClass, "some-id", QualifiedName(std::vector<std::string>{"ns", "Cls"}));
  Ref<Type> named = Type::NamedType(nb.Finalize(), 24, 8, Confidence<bool>(true, 200));
  std::vector<FunctionParameter> params = {
      FunctionParameter("a", Confidence<Ref<Type>>(Type::PointerType(arch, st, Confidence<bool>(true, 255)), 90)),
      FunctionParameter("b", en, false, Variable(StackVariableSourceType, 0, 0x28)),
      FunctionParameter("c", Type::ArrayType(named, 3)),
  };
  Ref<Type> fn = Type::FunctionType(ReturnValue(Confidence<Ref<Type>>(Type::WideCharType(2, "wchar_t"), 33)),
                                    Confidence<Ref<CallingConvention>>(platform->GetDefaultCallingConvention(), 66),
                                    params, Confidence<bool>(true, 44), Confidence<int64_t>(-16, 55));

  Ref<TypeLibrary> lib = new TypeLibrary(arch, "every");
  lib->AddNamedType(QualifiedName("st"), st);
  lib->AddNamedType(QualifiedName("en"), en);
  lib->AddNamedType(QualifiedName(std::vector<std::string>{"ns", "Cls"}), named);
  lib->AddNamedObject(QualifiedName("fn"), fn);
  lib->AddNamedObject(QualifiedName("vararg"), Type::VarArgsType());
  lib->Finalize();
  const std::string path = dir.path("every.bntl");
  ASSERT_TRUE(lib->WriteToFile(path));
  Ref<TypeLibrary> back = TypeLibrary::LoadFromFile(path);
  ASSERT_TRUE(back);
  expect_same_entries(lib->GetNamedTypes(), back->GetNamedTypes());
  expect_same_entries(lib->GetNamedObjects(), back->GetNamedObjects());
  Ref<Type> fn_back = back->GetNamedObject(QualifiedName("fn"));
  ASSERT_TRUE(fn_back);
  EXPECT_EQ(fn_back->GetCallingConvention()->GetName(), platform->GetDefaultCallingConvention()->GetName());
  EXPECT_EQ(fn_back->GetParameters()[1].location.GetVariableForParameter(1)->storage, 0x28);
}

TEST(TypeLibraryFile, DamagedFilesFailWithAClearMessage) {
  TempDir dir;
  Ref<TypeLibrary> lib = jni_library();
  const std::string good = dir.path("good.bntl");
  ASSERT_TRUE(lib->WriteToFile(good));
  const std::string text = tldb_test::read_text(good);
  Json::Value doc = read_json(good);

  auto changed = [&](auto edit) {
    Json::Value d = doc;
    edit(d);
    return json_text(d);
  };
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += '[';
  struct Case {
    const char* name;
    std::string content;
    const char* expected;
  };
  const Case cases[] = {
      {"wrong version", changed([](Json::Value& d) { d["version"] = 99; }), "version 99"},
      {"broken JSON", text.substr(0, text.size() / 2), "broken JSON"},
      {"not JSON at all", "\x7f" "ELF\x02\x01\x01", "broken JSON"},
      {"another document", "{\"name\": \"x\"}", "not a type library"},
      {"bad type class", changed([](Json::Value& d) { d["named_types"][0]["type"]["class"] = 99; }), "'class'"},
      {"type of the wrong kind", changed([](Json::Value& d) { d["named_types"][0]["type"] = "int"; }), "bad type"},
      {"unknown architecture", changed([](Json::Value& d) { d["architecture"] = "vax"; }), "'vax'"},
      {"missing field", changed([](Json::Value& d) { d.removeMember("named_objects"); }), "named_objects"},
      {"nesting without end", deep, "broken JSON"},
      {"empty file", "", "broken JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("bad.bntl", c.content);
    LogCapture log;
    EXPECT_FALSE(TypeLibrary::LoadFromFile(path));
    EXPECT_NE(log.all().find(c.expected), std::string::npos) << log.all();
    EXPECT_NE(log.all().find(path), std::string::npos) << log.all();
  }
  LogCapture log;
  EXPECT_FALSE(TypeLibrary::LoadFromFile(dir.path("missing.bntl")));
  EXPECT_FALSE(TypeLibrary::LoadFromFile(dir.root().string()));
  EXPECT_NE(log.all().find("not a regular file"), std::string::npos) << log.all();
}

TEST(TypeLibraryFile, FailedWritesLeaveNothingBehind) {
  TempDir dir;
  Ref<TypeLibrary> lib = jni_library();
  LogCapture log;
  EXPECT_FALSE(lib->WriteToFile(dir.path("no/such/dir/lib.bntl")));
  EXPECT_NE(log.all().find("no/such/dir"), std::string::npos) << log.all();
  EXPECT_TRUE(dir.entries().empty());

  // Replacing an existing file swaps it whole.
  const std::string path = dir.write("lib.bntl", "old content");
  ASSERT_TRUE(lib->WriteToFile(path));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"lib.bntl"});
  EXPECT_TRUE(TypeLibrary::LoadFromFile(path));
}

TEST(TypeLibrary, FinalizedLibraryTakesNoChanges) {
  Ref<TypeLibrary> lib = new TypeLibrary(Architecture::GetByName("aarch64"), "L");
  lib->AddNamedType(QualifiedName("a"), Type::IntegerType(4, true));
  lib->Finalize();
  lib->AddNamedType(QualifiedName("b"), Type::IntegerType(4, true));
  lib->AddPlatform(Platform::GetByName("linux-aarch64"));
  EXPECT_EQ(lib->GetNamedTypes().size(), 1u);
  EXPECT_TRUE(lib->GetPlatformNames().empty());
}

// A raw view for the linux-aarch64 platform.
class AarchView {
public:
  AarchView() : file_(new FileMetadata()) {
    static const uint8_t bytes[64] = {};
    view_ = new BinaryView(BNCreateRawViewFromData(file_->GetObject(), bytes, sizeof bytes));
    Ref<Platform> platform = Platform::GetByName("linux-aarch64");
    BNSetDefaultArchitecture(view_->GetObject(), platform->GetArchitecture()->GetObject());
    BNSetDefaultPlatform(view_->GetObject(), platform->GetObject());
  }
  ~AarchView() { file_->Close(); }
  AarchView(const AarchView&) = delete;
  AarchView& operator=(const AarchView&) = delete;
  BinaryView* operator->() const { return view_.GetPtr(); }

private:
  Ref<FileMetadata> file_;
  Ref<BinaryView> view_;
};

TEST(ViewTypeLibraries, AttachOncePerName) {
  AarchView view;
  Ref<TypeLibrary> lib = jni_library();
  view->AddTypeLibrary(lib);
  view->AddTypeLibrary(jni_library());
  ASSERT_EQ(view->GetTypeLibraries().size(), 1u);
  Ref<TypeLibrary> found = view->GetTypeLibrary("JNI");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetObject(), lib->GetObject());
  EXPECT_FALSE(view->GetTypeLibrary("jni"));
}

TEST(ParseTypeString, JniPrototypeImportsTheNamesItUses) {
  TempDir dir;
  const std::string path = dir.path("android-jni.bntl");
  ASSERT_TRUE(jni_library()->WriteToFile(path));
  AarchView view;
  view->AddTypeLibrary(TypeLibrary::LoadFromFile(path));

  QualifiedNameAndType result;
  std::string errors;
  ASSERT_TRUE(view->ParseTypeString("jint JNI_OnLoad(JavaVM* vm, void* reserved)", result, errors, {}, true))
      << errors;
  EXPECT_EQ(result.name.GetString(), "JNI_OnLoad");
  ASSERT_TRUE(result.type);
  EXPECT_EQ(result.type->GetString(), "jint (JavaVM* vm, void* reserved)");
  const auto params = result.type->GetParameters();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].type->GetWidth(), 8u);

  // The names used became types of the view, with the ids the references carry, and what they
  // use came along.
  for (const char* name : {"jint", "JavaVM", "JNIInvokeInterface_"}) EXPECT_TRUE(view->GetTypeByName(QualifiedName(name))) << name;
  Ref<Type> ret = result.type->GetReturnType().GetValue();
  Ref<Type> resolved = view->GetTypeByRef(ret->GetNamedTypeReference());
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->GetClass(), IntegerTypeClass);
  EXPECT_EQ(resolved->GetWidth(), 4u);
  EXPECT_TRUE(view->IsTypeAutoDefined(QualifiedName("jint")));
  EXPECT_FALSE(view->GetTypeByName(QualifiedName("jclass")));

  struct Case {
    const char* text;
    const char* name;
    const char* type;
  };
  for (const Case& c : {Case{"JNIEnv* env", "env", "JNIEnv*"}, Case{"jobject thiz", "thiz", "jobject"},
                        Case{"jclass", "", "jclass"}}) {
    ASSERT_TRUE(view->ParseTypeString(c.text, result, errors, {}, true)) << c.text << ": " << errors;
    EXPECT_EQ(result.name.GetString(), c.name);
    EXPECT_EQ(result.type->GetString(), c.type);
  }
  EXPECT_TRUE(view->GetTypeByName(QualifiedName("JNIEnv")));
  EXPECT_TRUE(view->GetTypeByName(QualifiedName("JNINativeInterface_")));
}

TEST(ParseTypeString, WithoutTheLibraryTheNamesAreUnknown) {
  AarchView view;
  QualifiedNameAndType result;
  std::string errors;
  EXPECT_FALSE(view->ParseTypeString("jint JNI_OnLoad(JavaVM* vm, void* reserved)", result, errors, {}, true));
  EXPECT_NE(errors.find("unknown type name 'jint'"), std::string::npos) << errors;
  EXPECT_NE(errors.find("input:1:"), std::string::npos) << errors;
  EXPECT_FALSE(view->ParseTypeString("int broken(", result, errors, {}, true));
  EXPECT_FALSE(errors.empty());
}

TEST(ParseTypeString, ImportOffLeavesTheViewAlone) {
  AarchView view;
  view->AddTypeLibrary(jni_library());
  QualifiedNameAndType result;
  std::string errors;
  ASSERT_TRUE(view->ParseTypeString("JNIEnv* env", result, errors, {}, false)) << errors;
  EXPECT_TRUE(view->GetTypes().empty());
}

TEST(ParseTypeString, ViewTypesAreKnownAndRedefinitionNeedsPermission) {
  AarchView view;
  StructureBuilder sb;
  sb.AddMember(Type::IntegerType(8, true), "x");
  sb.AddMember(Type::IntegerType(2, true), "y");
  view->DefineUserType(QualifiedName("pair"), Type::StructureType(sb.Finalize()));

  QualifiedNameAndType result;
  std::string errors;
  ASSERT_TRUE(view->ParseTypeString("struct holder { pair p[2]; struct pair* q; }", result, errors, {}, true))
      << errors;
  EXPECT_EQ(result.name.GetString(), "holder");
  ASSERT_EQ(result.type->GetClass(), StructureTypeClass);
  // The stand-in declaration has the known type's size and alignment, so the layout is right.
  EXPECT_EQ(result.type->GetWidth(), 2 * 16 + 8u);
  const auto members = result.type->GetStructure()->GetMembers();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].type->GetString(), "struct pair[2]");
  EXPECT_EQ(members[1].offset, 32u);

  EXPECT_FALSE(view->ParseTypeString("typedef long pair", result, errors, {}, true));
  ASSERT_TRUE(view->ParseTypeString("typedef long pair", result, errors, {QualifiedName("pair")}, true)) << errors;
  EXPECT_EQ(result.type->GetWidth(), 8u);
}

}  // namespace
