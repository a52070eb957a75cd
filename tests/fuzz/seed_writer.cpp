// Writes the seed inputs of the type-library and database fuzz targets, with the host API a
// user's plug-ins and tools use: type libraries of the types a C header declares, for several
// platforms, and databases of fixture binaries carrying every kind of thing a database holds
// (user types and variables, symbols, comments, tags, function types and stack variables,
// written bytes and an attached type library).
//
//   fuzz_seed_writer OUT_DIR TYPES_HEADER BINARY...
// writes OUT_DIR/type_library/<platform>.bntl and OUT_DIR/database/<binary name>.bndb.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "binaryninjaapi.h"

namespace {

namespace fs = std::filesystem;
using namespace BinaryNinja;

struct ParsedTypes {
  std::map<QualifiedName, Ref<Type>> types, variables, functions;
};

bool parse_header(const Ref<Platform>& platform, const std::string& header, ParsedTypes& out) {
  std::string errors;
  if (platform->ParseTypesFromSourceFile(header, out.types, out.variables, out.functions, errors)) return true;
  std::fprintf(stderr, "can't parse %s for %s: %s\n", header.c_str(), platform->GetName().c_str(), errors.c_str());
  return false;
}

Ref<TypeLibrary> make_library(const Ref<Platform>& platform, const ParsedTypes& parsed) {
  Ref<TypeLibrary> library = new TypeLibrary(platform->GetArchitecture(), "seed-" + platform->GetName());
  for (const auto& [name, type] : parsed.types) library->AddNamedType(name, type);
  for (const auto& [name, type] : parsed.functions) library->AddNamedObject(name, type);
  library->AddPlatform(platform);
  library->Finalize();
  return library;
}

// Everything a user can add to a view, so that the database carries each table.
void annotate(BinaryView& view, const ParsedTypes& parsed, const Ref<TypeLibrary>& library) {
  for (const auto& [name, type] : parsed.types) view.DefineUserType(name, type);
  if (library) view.AddTypeLibrary(library);

  const uint64_t entry = view.GetEntryPoint();
  const uint64_t data_at = view.GetStart() + 8;
  view.SetCommentForAddress(entry, "entry point");
  Ref<TagType> tag_type = new TagType(&view, "Seed", "S");
  view.AddTagType(tag_type);
  view.AddUserDataTag(data_at, new Tag(tag_type, "data tag"));
  view.DefineUserSymbol(new Symbol(DataSymbol, "seed_data", data_at));
  if (auto it = parsed.types.find(QualifiedName("node_t")); it != parsed.types.end())
    view.DefineUserDataVariable(data_at, Confidence<Ref<Type>>(it->second, 255));
  const uint8_t patch[] = {0x90, 0x90};
  view.Write(view.GetStart() + 4, patch, sizeof patch);

  for (const auto& function : view.GetAnalysisFunctionList()) {
    function->SetComment("seeded function");
    function->SetCommentForAddress(function->GetStart(), "first instruction");
    function->AddUserFunctionTag(new Tag(tag_type, "function tag"));
    if (auto arch = function->GetArchitecture())
      function->AddUserAddressTag(arch.GetPtr(), function->GetStart(), new Tag(tag_type, "address tag"));
    if (auto it = parsed.functions.find(QualifiedName("table_find")); it != parsed.functions.end())
      function->SetUserType(it->second.GetPtr());
    function->CreateUserStackVariable(-16, Confidence<Ref<Type>>(Type::IntegerType(4, true), 255), "local");
    break;  // one function with everything is enough
  }
}

// Rewrites the database with small pages: most of a fresh database is the empty space of one page
// per table, which the fuzzer would otherwise spend its time mutating.
bool compact(const std::string& path) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "PRAGMA page_size=512; VACUUM;", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "can't compact %s: %s\n", path.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR TYPES_HEADER BINARY...\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const std::string header = argv[2];
  fs::create_directories(out / "type_library");
  fs::create_directories(out / "database");
  LogToStderr(WarningLog);

  int status = 0;
  for (const char* name : {"linux-x86_64", "linux-aarch64", "windows-x86", "mac-aarch64", "linux-armv7"}) {
    Ref<Platform> platform = Platform::GetByName(name);
    ParsedTypes parsed;
    if (!platform || !parse_header(platform, header, parsed)) {
      status = 1;
      continue;
    }
    if (!make_library(platform, parsed)->WriteToFile((out / "type_library" / (std::string(name) + ".bntl")).string()))
      status = 1;
  }

  for (int i = 3; i < argc; ++i) {
    const fs::path binary = argv[i];
    Ref<BinaryView> view = Load(binary.string(), true);
    if (!view) {
      status = 1;
      continue;
    }
    ParsedTypes parsed;
    Ref<TypeLibrary> library;
    if (Ref<Platform> platform = view->GetDefaultPlatform(); platform && parse_header(platform, header, parsed))
      library = make_library(platform, parsed);
    annotate(*view, parsed, library);
    const std::string database = (out / "database" / (binary.filename().string() + ".bndb")).string();
    if (!view->CreateDatabase(database, new SaveSettings()) || !compact(database)) status = 1;
    view->GetFile()->Close();
  }
  return status;
}
