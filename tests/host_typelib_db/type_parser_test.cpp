// The C type parser on real headers: the machine's jni.h and small headers whose layout the
// platforms' C ABIs fix.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "binaryninjaapi.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
using tldb_test::TempDir;

using NamedTypes = std::map<QualifiedName, Ref<Type>>;

struct Parsed {
  bool ok = false;
  std::string errors;
  NamedTypes types, variables, functions;
};

Parsed parse(const std::string& platform, const std::string& path, const std::vector<std::string>& dirs = {}) {
  Parsed p;
  Ref<Platform> plat = Platform::GetByName(platform);
  EXPECT_TRUE(plat) << platform;
  if (!plat) return p;
  p.ok = plat->ParseTypesFromSourceFile(path, p.types, p.variables, p.functions, p.errors, dirs);
  return p;
}

Ref<Type> get(const NamedTypes& map, const std::string& name) {
  auto it = map.find(QualifiedName(name));
  return it == map.end() ? nullptr : it->second;
}

// The member of a structure type by name.
std::optional<StructureMember> member(const Ref<Type>& t, const std::string& name) {
  if (!t || !t->GetStructure()) return std::nullopt;
  for (const auto& m : t->GetStructure()->GetMembers())
    if (m.name == name) return m;
  return std::nullopt;
}

std::string jni_header() { return std::string(JNI_HEADER_DIR) + "/jni.h"; }
std::string jni_md_dir() { return std::string(JNI_HEADER_DIR) + "/linux"; }

void expect_named(const Ref<Type>& t, BNNamedTypeReferenceClass cls, const std::string& name, uint64_t width) {
  ASSERT_TRUE(t);
  ASSERT_EQ(t->GetClass(), NamedTypeReferenceClass) << t->GetString();
  Ref<NamedTypeReference> ref = t->GetNamedTypeReference();
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->GetTypeReferenceClass(), cls) << name;
  EXPECT_EQ(ref->GetName().GetString(), name);
  EXPECT_EQ(t->GetWidth(), width) << name;
}

TEST(JniHeader, ParsesForLinuxAarch64WithThatPlatformsWidths) {
  Parsed p = parse("linux-aarch64", jni_header(), {jni_md_dir()});
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_TRUE(p.errors.empty());

  // Primitive JNI types keep their own names and get the platform's widths.
  struct Expect {
    const char* name;
    uint64_t width;
    bool is_signed;
  };
  for (const Expect& e : {Expect{"jint", 4, true}, Expect{"jlong", 8, true}, Expect{"jbyte", 1, true},
                          Expect{"jboolean", 1, false}, Expect{"jchar", 2, false}, Expect{"jshort", 2, true}}) {
    Ref<Type> t = get(p.types, e.name);
    ASSERT_TRUE(t) << e.name;
    EXPECT_EQ(t->GetClass(), IntegerTypeClass) << e.name;
    EXPECT_EQ(t->GetWidth(), e.width) << e.name;
    EXPECT_EQ(t->IsSigned().GetValue(), e.is_signed) << e.name;
  }
  EXPECT_EQ(get(p.types, "jfloat")->GetClass(), FloatTypeClass);
  EXPECT_EQ(get(p.types, "jdouble")->GetWidth(), 8u);

  // JavaVM and JNIEnv are pointers to the function tables; jclass names jobject.
  for (const char* name : {"JavaVM", "JNIEnv", "jobject"}) {
    Ref<Type> t = get(p.types, name);
    ASSERT_TRUE(t) << name;
    EXPECT_EQ(t->GetClass(), PointerTypeClass) << name;
    EXPECT_EQ(t->GetWidth(), 8u) << name;
  }
  expect_named(get(p.types, "JNIEnv")->GetChildType().GetValue(), StructNamedTypeClass, "JNINativeInterface_", 1872);
  EXPECT_TRUE(get(p.types, "JNIEnv")->GetChildType().GetValue()->IsConst().GetValue());
  expect_named(get(p.types, "jclass"), TypedefNamedTypeClass, "jobject", 8);
  expect_named(get(p.types, "jsize"), TypedefNamedTypeClass, "jint", 4);

  // The function table: reserved slots, then one pointer per function.
  Ref<Type> table = get(p.types, "JNINativeInterface_");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->GetClass(), StructureTypeClass);
  EXPECT_EQ(table->GetStructure()->GetMembers().size() * 8, table->GetWidth());
  auto version = member(table, "GetVersion");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->offset, 32u);
  ASSERT_EQ(version->type->GetClass(), PointerTypeClass);
  Ref<Type> fn = version->type->GetChildType().GetValue();
  ASSERT_EQ(fn->GetClass(), FunctionTypeClass);
  ASSERT_EQ(fn->GetParameters().size(), 1u);
  EXPECT_EQ(fn->GetParameters()[0].name, "env");
  EXPECT_EQ(fn->GetString(), "jint (JNIEnv* env)");

  for (const char* name : {"JNI_OnLoad", "JNI_OnUnload", "JNI_CreateJavaVM", "JNI_GetDefaultJavaVMInitArgs",
                           "JNI_GetCreatedJavaVMs"})
    EXPECT_TRUE(get(p.functions, name)) << name;
  Ref<Type> onload = get(p.functions, "JNI_OnLoad");
  ASSERT_TRUE(onload);
  EXPECT_EQ(onload->GetString(), "jint (JavaVM* vm, void* reserved)");
  expect_named(onload->GetReturnType().GetValue(), TypedefNamedTypeClass, "jint", 4);
  EXPECT_TRUE(p.variables.empty());
}

TEST(JniHeader, FollowsThePlatformNotTheMachine) {
  // 32-bit ARM: pointers of 4 bytes, and jlong falls back to long long.
  Parsed p = parse("linux-armv7", jni_header(), {jni_md_dir()});
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(get(p.types, "jobject")->GetWidth(), 4u);
  EXPECT_EQ(get(p.types, "jlong")->GetWidth(), 8u);
  EXPECT_EQ(member(get(p.types, "JNINativeInterface_"), "GetVersion")->offset, 16u);
}

// One structure, laid out by each platform's C ABI.
TEST(SourceFile, LayoutFollowsEachPlatformsAbi) {
  TempDir dir;
  const std::string header = dir.write("layout.h",
                                       "#include <stdint.h>\n"
                                       "struct layout { char c; long l; double d; long long ll;\n"
                                       "                int bf1 : 3; int bf2 : 7; void* p; };\n"
                                       "typedef int32_t my_int;\n");
  struct Case {
    const char* platform;
    uint64_t l, d, ll, bf, p, width;
    size_t alignment, long_width, pointer_width;
  };
  const Case cases[] = {
      {"linux-aarch64", 8, 16, 24, 32, 40, 48, 8, 8, 8},
      {"linux-x86", 4, 8, 16, 24, 28, 32, 4, 4, 4},    // doubles and long longs 4-aligned in structures
      {"windows-x86_64", 4, 8, 16, 24, 32, 40, 8, 4, 8},  // long is 32-bit
      {"linux-armv7", 4, 8, 16, 24, 28, 32, 8, 4, 4},  // 64-bit values 8-aligned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    Parsed p = parse(c.platform, header);
    ASSERT_TRUE(p.ok) << p.errors;
    Ref<Type> s = get(p.types, "layout");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->GetClass(), StructureTypeClass);
    EXPECT_EQ(s->GetWidth(), c.width);
    EXPECT_EQ(s->GetAlignment(), c.alignment);
    EXPECT_EQ(member(s, "c")->offset, 0u);
    EXPECT_EQ(member(s, "l")->offset, c.l);
    EXPECT_EQ(member(s, "l")->type->GetWidth(), c.long_width);
    EXPECT_EQ(member(s, "d")->offset, c.d);
    EXPECT_EQ(member(s, "ll")->offset, c.ll);
    EXPECT_EQ(member(s, "p")->offset, c.p);
    EXPECT_EQ(member(s, "p")->type->GetWidth(), c.pointer_width);
    auto bf1 = member(s, "bf1");
    auto bf2 = member(s, "bf2");
    ASSERT_TRUE(bf1 && bf2);
    EXPECT_EQ(bf1->offset, c.bf);
    EXPECT_EQ(bf1->bitPosition, 0u);
    EXPECT_EQ(bf1->bitWidth, 3u);
    EXPECT_EQ(bf2->offset * 8 + bf2->bitPosition, c.bf * 8 + 3);
    EXPECT_EQ(bf2->bitWidth, 7u);
    // Typedefs of the included header stay named where they are used.
    EXPECT_TRUE(get(p.types, "int32_t"));
    expect_named(get(p.types, "my_int"), TypedefNamedTypeClass, "int32_t", 4);
  }
}

TEST(SourceFile, AnonymousRecordsEnumsFunctionPointersAndQualifiers) {
  TempDir dir;
  const std::string header = dir.write("misc.h",
                                       "typedef struct { int a; union { short s; char c; }; unsigned flag : 1; } anon_t;\n"
                                       "enum color { RED = 1, GREEN = 5, BLUE };\n"
                                       "typedef int (*callback)(void* ctx, const char* fmt, ...);\n"
                                       "int printf_like(const char* fmt, ...);\n"
                                       "extern const volatile int reg;\n"
                                       "typedef struct node node;\n"
                                       "struct node { node* next; enum color hue; };\n");
  Parsed p = parse("linux-x86_64", header);
  ASSERT_TRUE(p.ok) << p.errors;

  Ref<Type> anon = get(p.types, "anon_t");
  ASSERT_TRUE(anon);
  ASSERT_EQ(anon->GetClass(), StructureTypeClass);
  EXPECT_TRUE(anon->GetTypeName().IsEmpty());
  EXPECT_EQ(anon->GetWidth(), 8u);
  const auto members = anon->GetStructure()->GetMembers();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1].name, "");
  EXPECT_EQ(members[1].offset, 4u);
  EXPECT_TRUE(members[1].type->GetStructure()->IsUnion());
  EXPECT_EQ(members[2].name, "flag");
  EXPECT_EQ(members[2].offset, 6u);
  EXPECT_EQ(members[2].bitWidth, 1u);

  Ref<Type> color = get(p.types, "color");
  ASSERT_TRUE(color);
  ASSERT_EQ(color->GetClass(), EnumerationTypeClass);
  const auto values = color->GetEnumeration()->GetMembers();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].value, 1u);
  EXPECT_EQ(values[1].value, 5u);
  EXPECT_EQ(values[2].name, "BLUE");
  EXPECT_EQ(values[2].value, 6u);

  Ref<Type> cb = get(p.types, "callback");
  ASSERT_TRUE(cb);
  ASSERT_EQ(cb->GetClass(), PointerTypeClass);
  Ref<Type> fn = cb->GetChildType().GetValue();
  ASSERT_EQ(fn->GetClass(), FunctionTypeClass);
  EXPECT_TRUE(fn->HasVariableArguments().GetValue());
  const auto params = fn->GetParameters();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].name, "ctx");
  EXPECT_EQ(params[1].name, "fmt");
  EXPECT_TRUE(params[1].type->GetChildType().GetValue()->IsConst().GetValue());
  EXPECT_TRUE(get(p.functions, "printf_like")->HasVariableArguments().GetValue());

  Ref<Type> reg = get(p.variables, "reg");
  ASSERT_TRUE(reg);
  EXPECT_TRUE(reg->IsConst().GetValue());
  EXPECT_TRUE(reg->IsVolatile().GetValue());

  // `typedef struct node node` names the structure itself; the structure refers to itself by name.
  Ref<Type> node = get(p.types, "node");
  ASSERT_TRUE(node);
  ASSERT_EQ(node->GetClass(), StructureTypeClass);
  expect_named(member(node, "next")->type->GetChildType().GetValue(), TypedefNamedTypeClass, "node", 16);
  expect_named(member(node, "hue")->type, EnumNamedTypeClass, "color", 4);
}

TEST(SourceFile, FailuresGiveTheParsersMessages) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    const char* expected;
  };
  const Case cases[] = {
      {"syntax error", dir.write("bad.h", "typedef int ok_t;\nstruct broken { int x };\nint y = ;\n"), "bad.h:"},
      {"missing include", dir.write("inc.h", "#include <missing_header.h>\n"), "'missing_header.h' file not found"},
      {"unknown type", dir.write("unknown.h", "unknown_t value;\n"), "unknown type name 'unknown_t'"},
      {"missing file", dir.path("nowhere.h"), "nowhere.h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse("linux-aarch64", c.path);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.errors.find(c.expected), std::string::npos) << p.errors;
  }
}

TEST(SourceFile, EmptyIncludeDirectoryIsIgnored) {
  TempDir dir;
  const std::string header = dir.write("plain.h", "#include <stddef.h>\ntypedef size_t length_t;\n");
  Parsed p = parse("linux-aarch64", header, {""});
  ASSERT_TRUE(p.ok) << p.errors;
  expect_named(get(p.types, "length_t"), TypedefNamedTypeClass, "size_t", 8);
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A header that includes an endless device would make the parser read forever; the parse fails
// with a message instead, and the host goes on.
TEST(SourceFile, EndlessIncludeFailsCleanly) {
  if (kSanitized) GTEST_SKIP() << "the parser's memory limit is off under the address sanitizer";
  TempDir dir;
  const std::string header = dir.write("endless.h", "#include \"/dev/zero\"\nint after;\n");
  Parsed p = parse("linux-aarch64", header);
  EXPECT_FALSE(p.ok);
  EXPECT_NE(p.errors.find("C parser"), std::string::npos) << p.errors;
  // The parser still works afterwards.
  const std::string fine = dir.write("fine.h", "int after;\n");
  EXPECT_TRUE(parse("linux-aarch64", fine).ok);
}

}  // namespace
