/*
 * Builds views loaded with many kinds of annotation for database tests and reads values back out
 * of a written SQLite database. decorated_raw_view loads a raw file, gives it a fixed platform,
 * creates two functions and passes them to decorate. The SQLite helpers report failures through
 * gtest expectations rather than stopping, returning a fallback value instead.
 */
#include "database_helpers.h"

#include <gtest/gtest.h>

namespace tldb_test {

using namespace BinaryNinja;

namespace {

// The library's architecture and platform both come from `platform`, and it is finalized before
// decorate adds it to the view.
Ref<TypeLibrary> small_library(Ref<Platform> platform) {
  Ref<TypeLibrary> lib = new TypeLibrary(platform->GetArchitecture(), "small");
  lib->AddNamedType(QualifiedName("handle_t"), Type::PointerType(platform->GetArchitecture(), Type::VoidType()));
  lib->AddNamedType(QualifiedName("code_t"), Type::IntegerType(4, true));
  lib->AddPlatform(platform);
  lib->Finalize();
  return lib;
}

}  // namespace

// Fails the test and returns at once if the view has no default platform or either function is
// null.
void decorate(BinaryView* view, Ref<Function> twice, Ref<Function> sum) {
  Ref<Platform> platform = view->GetDefaultPlatform();
  ASSERT_TRUE(platform);
  view->AddTypeLibrary(small_library(platform));

  // Types: a user structure with a bit field, an auto enumeration, a type imported from the library.
  StructureBuilder sb;
  sb.AddMember(Type::IntegerType(4, true), "a");
  // Bit offset 36 with width 3 places flags in bits 4 to 6 of the byte at offset 4, just after the
  // four bytes of a.
  sb.AddMemberAtBitOffset(Type::IntegerType(4, false), "flags", 36, 3);
  view->DefineUserType(QualifiedName("record_t"), Type::StructureType(sb.Finalize()));
  EnumerationBuilder eb;
  eb.AddMemberWithValue("ONE", 1);
  eb.AddMemberWithValue("BIG", 0x8000000000000000ull);
  view->DefineType(Type::GenerateAutoTypeId("test", QualifiedName("mode_t")), QualifiedName("mode_t"),
                   Type::EnumerationType(platform->GetArchitecture(), eb.Finalize(), 4));
  QualifiedNameAndType parsed;
  std::string errors;
  // The signature uses code_t and handle_t from the library and record_t defined above, so it can
  // only parse after both are added.
  ASSERT_TRUE(view->ParseTypeString("code_t run(handle_t h, struct record_t* r)", parsed, errors, {}, true)) << errors;

  // Symbols, comments, written bytes.
  ASSERT_TRUE(twice && sum);
  view->DefineUserSymbol(new Symbol(FunctionSymbol, "doubler", twice->GetStart(), GlobalBinding));
  view->DefineAutoSymbol(new Symbol(DataSymbol, "data_label", view->GetStart() + 0x10, LocalBinding,
                                    NameSpace("other"), 7));
  view->SetCommentForAddress(sum->GetStart(), "adds the table");
  // Both variables carry explicit confidences, 250 and 70, so a round trip can check that each is
  // kept.
  view->DefineUserDataVariable(view->GetStart() + 0x30, Confidence<Ref<Type>>(Type::IntegerType(8, false), 250));
  view->DefineDataVariable(view->GetStart() + 0x38,
                           Confidence<Ref<Type>>(Type::ArrayType(Type::IntegerType(1, true), 4), 70));
  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(view->GetStart() + 0x38, var));
  EXPECT_TRUE(var.autoDiscovered);
  const uint8_t patch[] = {0x1f, 0x20, 0x03, 0xd5};
  // Writes four bytes at sum's start + 4 and only the first of them at the view's start + 2; each
  // write must report every byte written.
  ASSERT_EQ(view->Write(sum->GetStart() + 4, patch, sizeof patch), sizeof patch);
  ASSERT_EQ(view->Write(view->GetStart() + 2, patch, 1), 1u);

  // Tags on data, on a function and at an address inside it.
  Ref<TagType> bookmarks = new TagType(view, "Bookmarks", "B");
  view->AddTagType(bookmarks);
  Ref<TagType> hidden = new TagType(view, "Hidden", "H", false);
  view->AddTagType(hidden);
  // The same tag object is attached both to data and to a function.
  Ref<Tag> shared = new Tag(bookmarks, "seen twice");
  view->AddUserDataTag(view->GetStart() + 0x20, shared);
  view->AddAutoDataTag(view->GetStart() + 0x28, new Tag(hidden, "auto"));
  twice->AddUserFunctionTag(shared);
  sum->AddAutoAddressTag(sum->GetArchitecture(), sum->GetStart() + 8, new Tag(bookmarks, "inside"));
  // A tag whose type the view does not list among its tag types stays that way.
  sum->AddUserFunctionTag(new Tag(new TagType(view, "Loose", "L"), "unlisted"));

  // Functions: user and auto types, stack variables, comments.
  twice->SetUserType(parsed.type);
  sum->SetAutoType(Type::FunctionType(Type::IntegerType(4, true), platform->GetDefaultCallingConvention(),
                                      {FunctionParameter("n", Type::IntegerType(4, true))}));
  twice->CreateUserStackVariable(-8, Confidence<Ref<Type>>(Type::IntegerType(8, false), 200), "local");
  twice->CreateAutoStackVariable(-16, Confidence<Ref<Type>>(Type::PointerType(platform->GetArchitecture(),
                                                                              Type::VoidType()), 50), "spill");
  twice->SetComment("multiplies by two");
  twice->SetCommentForAddress(twice->GetStart() + 4, "the multiply");
}

Ref<BinaryView> decorated_raw_view(const std::string& code_path) {
  Ref<FileMetadata> file = new FileMetadata();
  // On failure the test is marked failed and a null view is returned.
  BNBinaryView* raw = BNCreateRawViewFromFile(file->GetObject(), code_path.c_str());
  EXPECT_TRUE(raw);
  if (!raw) return nullptr;
  Ref<BinaryView> view = new BinaryView(raw);
  Ref<Platform> platform = Platform::GetByName("linux-aarch64");
  // The architecture and platform are set before the functions at 0x40 and 0x80 are created, since
  // both are created on that platform and decorate reads the default platform.
  BNSetDefaultArchitecture(raw, platform->GetArchitecture()->GetObject());
  BNSetDefaultPlatform(raw, platform->GetObject());
  Ref<Function> a = view->CreateUserFunction(platform, 0x40);
  Ref<Function> b = view->CreateUserFunction(platform, 0x80);
  decorate(view, a, b);
  return view;
}

// The handle is returned even when opening fails; closing it is left to the caller.
sqlite3* open_db(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  return db;
}

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
}

// Returns the first column of the first row, or -1 when preparing fails or the query yields no
// row.
int64_t query_int(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  const int64_t value = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  return value;
}

std::map<uint64_t, int64_t> stored_variable_types(sqlite3* db) {
  std::map<uint64_t, int64_t> out;
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT records FROM data_variable_runs ORDER BY seq", -1, &s, nullptr), SQLITE_OK);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const auto* at = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
    const uint8_t* end = at + sqlite3_column_bytes(s, 0);
    const auto leb128 = [&] {
      uint64_t v = 0;
      // Each byte gives seven bits, lowest first, until a byte with its top bit clear; a record
      // cut short ends the value at the blob's end.
      for (unsigned shift = 0; at < end; shift += 7) {
        const uint8_t b = *at++;
        v |= uint64_t{b & 0x7fu} << shift;
        if (!(b & 0x80)) break;
      }
      return v;
    };
    // Flags (1: user, 2: a confidence byte follows), the address as a zig-zag difference from
    // the one before, the type record id.
    uint64_t address = 0;
    while (at < end) {
      const uint8_t flags = *at++;
      const uint64_t delta = leb128();
      // Zig-zag decoding: delta 4 adds 2, delta 3 adds all ones ^ 1, which wraps to subtracting 2.
      address += (delta >> 1) ^ (~(delta & 1) + 1);
      const int64_t type = static_cast<int64_t>(leb128());
      // The confidence byte is skipped without being read.
      if (flags & 2) ++at;
      // A user record replaces any earlier record at its address, while a later auto record never
      // replaces an earlier one.
      if ((flags & 1) || !out.count(address)) out[address] = type;
    }
  }
  sqlite3_finalize(s);
  return out;
}

std::string aarch64_returns(size_t count) {
  std::string out;
  // The result holds `count` copies of the same four bytes, 4 * count bytes in all, and is empty
  // for zero.
  for (size_t i = 0; i < count; ++i) out += std::string("\xc0\x03\x5f\xd6", 4);
  return out;
}

}  // namespace tldb_test
