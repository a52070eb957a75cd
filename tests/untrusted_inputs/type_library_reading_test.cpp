// Reading type-library files that are large, padded with junk or malformed: memory stays bounded
// by the file's size (checked as a limit of address space on a child process, never by timing),
// members the format does not have are skipped, the syntax accepted is JSON's, and strings decode
// as a JSON reader decodes them.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "child_process.h"
#include "library_files.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
using untrusted_test::ChildResult;
using untrusted_test::number_array;
using untrusted_test::with_member;
namespace fs = std::filesystem;

// Address space a child reading a library may add. A document's values take about fifty times
// its text when held whole, so the junk below could not be read that way within it.
constexpr uint64_t kGrowth = uint64_t{384} << 20;
// 12 MB of text: 6 million numbers.
constexpr size_t kJunkNumbers = 6'000'000;

// Records the host log's warnings and errors while alive.
class LogText : public LogListener {
public:
  LogText() { LogListener::RegisterLogListener(this); }
  ~LogText() override { LogListener::UnregisterLogListener(this); }
  void OnLogMessage(size_t, BNLogLevel level, const std::string& text, const std::string&) override {
    if (level >= WarningLog) text_ += text + "\n";
  }
  const std::string& text() const { return text_; }

private:
  std::string text_;
};

// In a child limited to kGrowth more address space: loads `path`; exit 0 when the library loads
// with its types, 1 when it does not load (the log's text on standard output).
ChildResult load_in_child(const std::string& path) {
  return untrusted_test::run_forked(
      [&] {
        LogText log;
        Ref<TypeLibrary> library = TypeLibrary::LoadFromFile(path);
        std::fputs(log.text().c_str(), stdout);
        std::fflush(stdout);
        if (!library) return 1;
        return library->GetNamedType(QualifiedName("jint")) && library->GetNamedObject(QualifiedName("JNI_OnLoad"))
                   ? 0
                   : 2;
      },
      kGrowth);
}

TEST(TypeLibraryReading, UnknownMembersAreSkippedWithoutBeingBuilt) {
  zbtest::TempDir dir;
  const std::string library = untrusted_test::small_library_text();
  const std::string junk = "\"junk\":" + number_array(kJunkNumbers);
  struct Case {
    const char* where;
    std::string document;
  };
  const Case cases[] = {
      {"in the document", with_member(library, "", junk)},
      {"in a named entry", with_member(library, "\"named_types\":[", junk)},
      {"deep in a member", with_member(library, "", "\"more\":{\"a\":[{\"b\":" + number_array(kJunkNumbers) + "}]}")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const fs::path path = dir / "junk.bntl";
    zbtest::write_file(path, c.document);
    const ChildResult result = load_in_child(path.string());
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.out;
  }
}

TEST(TypeLibraryReading, JunkInsideATypeFailsWithinTheMemoryItsSizeAllows) {
  zbtest::TempDir dir;
  const std::string library = untrusted_test::small_library_text();
  const fs::path path = dir / "junk.bntl";
  zbtest::write_file(path, with_member(library, "\"type\":", "\"junk\":" + number_array(kJunkNumbers)));
  const ChildResult result = load_in_child(path.string());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 1) << result.out;
  EXPECT_NE(result.out.find("needs more than"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(path.string()), std::string::npos) << result.out;
}

TEST(TypeLibraryReading, AFileLargerThanAnyLibraryIsRefusedUnread) {
  zbtest::TempDir dir;
  const fs::path path = dir / "huge.bntl";
  zbtest::write_file(path, untrusted_test::small_library_text());
  fs::resize_file(path, uint64_t{129} << 20);  // sparse: nothing to read but zeros
  LogText log;
  EXPECT_FALSE(TypeLibrary::LoadFromFile(path.string()));
  EXPECT_NE(log.text().find("too large"), std::string::npos) << log.text();
}

// What a JSON reader of the strict kind makes of the JSON value `text`, or nothing when it refuses.
bool oracle_parses(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string document = "[" + text + "]";
  Json::Value value;
  std::string errors;
  if (!reader->parse(document.data(), document.data() + document.size(), &value, &errors)) return false;
  out = value[0];
  return true;
}

// The JSON grammar decides: a document that is JSON loads however its unknown members are
// written, one that is not is refused as broken JSON.
TEST(TypeLibraryReading, TheSyntaxAcceptedIsJson) {
  zbtest::TempDir dir;
  const std::string library = untrusted_test::small_library_text();
  auto unknown = [&](const std::string& value) { return with_member(library, "", "\"zz\":" + value); };
  std::string nested_500, nested_5000;
  for (int i = 0; i < 500; ++i) nested_500 = "[" + nested_500 + "]";
  for (int i = 0; i < 5000; ++i) nested_5000 += "[";
  const std::vector<std::string> json = {
      unknown("[1,-2,0,-0,3.5e-3,1E+2,2e-0,-0.5E3,true,false,null,{},[],{\"a\":{\"b\":[[]]}}]"),
      unknown(R"("x\"y\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000")"),
      unknown(" { \"a\" :\t[ 1 ,\r\n2 ] } "),
      unknown("123456789012345678901234567890e-400"),
      unknown(nested_500),
      "\xef\xbb\xbf" + library,
      " \n" + library + " \n",
  };
  const std::vector<std::string> not_json = {
      unknown("[1,2,]"), unknown("{\"a\":1,}"), unknown("01"), unknown(".5"), unknown("1."), unknown("+1"),
      unknown("-"), unknown("1e"), unknown("1e+"), unknown("[1 2]"), unknown("{\"a\" 1}"), unknown("{a:1}"),
      unknown("{'a':1}"), unknown("\"abc"), unknown(R"("\x")"), unknown("\"a\tb\""), unknown(R"("\ud800")"),
      unknown(R"("\u12")"), unknown("tru"), unknown("nul"), unknown("NaN"), unknown("Infinity"),
      unknown("// note\n1"), unknown("/* note */ 1"), unknown(nested_5000), library + " x", library + library,
      library.substr(0, library.size() - 1), "", " ",
      // A member the format has, given twice.
      with_member(library, "", "\"name\":\"again\""),
  };
  for (const auto& [documents, expected] : {std::pair{&json, true}, std::pair{&not_json, false}}) {
    for (const std::string& document : *documents) {
      SCOPED_TRACE(document.substr(0, 80));
      const fs::path path = dir / "doc.bntl";
      zbtest::write_file(path, document);
      LogText log;
      EXPECT_EQ(static_cast<bool>(TypeLibrary::LoadFromFile(path.string())), expected) << log.text();
      if (!expected) {
        EXPECT_NE(log.text().find("broken JSON"), std::string::npos) << log.text();
      }
    }
  }
}

TEST(TypeLibraryReading, NamesDecodeAsAJsonReaderDecodesThem) {
  zbtest::TempDir dir;
  const std::string library = untrusted_test::small_library_text();
  const std::string plain = "\"name\":{\"components\":[\"jint\"]";
  const size_t at = library.find(plain);
  ASSERT_NE(at, std::string::npos);
  const std::string escaped = R"(j\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t\u0001)";
  std::string document = library;
  document.replace(at, plain.size(), "\"name\":{\"components\":[\"" + escaped + "\"]");
  Json::Value oracle;
  ASSERT_TRUE(oracle_parses("\"" + escaped + "\"", oracle));

  const fs::path path = dir / "names.bntl";
  zbtest::write_file(path, document);
  Ref<TypeLibrary> loaded = TypeLibrary::LoadFromFile(path.string());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->GetNamedType(QualifiedName(oracle.asString())));
  EXPECT_FALSE(loaded->GetNamedType(QualifiedName("jint")));
}

}  // namespace
