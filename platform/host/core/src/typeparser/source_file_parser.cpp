// Parsing a C source file into the types, variables and functions it declares.
#include <cstdlib>
#include <map>
#include <new>

#include <fmt/format.h>

#include "arch/arch.h"
#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/typeparser.h"
#include "serialize/type_json.h"
#include "typeparser/clang_unit.h"
#include "typeparser/isolated.h"
#include "typeparser/regular_file_opens.h"
#include "typeparser/type_translator.h"

namespace bncore {

namespace {

using NamedTypes = std::map<Name, Rc<BNType>>;

struct Declarations {
  NamedTypes types;
  NamedTypes variables;
  NamedTypes functions;
};

struct Collector {
  TypeTranslator& translator;
  Declarations& out;

  void record(CXCursor c) {
    // Records defined inside records are file-scope names in C.
    struct Nested {
      Collector* self;
      static CXChildVisitResult visit(CXCursor c, CXCursor, CXClientData data) {
        const CXCursorKind k = clang_api().clang_getCursorKind(c);
        if (k == CXCursor_StructDecl || k == CXCursor_UnionDecl || k == CXCursor_EnumDecl)
          static_cast<Nested*>(data)->self->declaration(c);
        return CXChildVisit_Continue;
      }
    } nested{this};
    clang_api().clang_visitChildren(c, Nested::visit, &nested);
  }

  void declaration(CXCursor c) {
    const CXCursorKind kind = clang_api().clang_getCursorKind(c);
    const std::string spelling = take_cx_string(clang_api().clang_getCursorSpelling(c));
    switch (kind) {
      case CXCursor_TypedefDecl: {
        if (spelling.empty()) return;
        // `typedef struct S S;` names the structure itself: the structure keeps the name.
        CXType underlying = clang_api().clang_getTypedefDeclUnderlyingType(c);
        if (underlying.kind == CXType_Elaborated) underlying = clang_api().clang_Type_getNamedType(underlying);
        if (underlying.kind == CXType_Record || underlying.kind == CXType_Enum) {
          CXCursor tag = clang_api().clang_getTypeDeclaration(underlying);
          if (take_cx_string(clang_api().clang_getCursorSpelling(tag)) == spelling && !is_unnamed_tag(tag)) return;
        }
        out.types[Name{{spelling}}] = translator.declaration_type(c);
        return;
      }
      case CXCursor_StructDecl:
      case CXCursor_UnionDecl:
      case CXCursor_ClassDecl:
        if (!clang_api().clang_isCursorDefinition(c)) return;
        record(c);
        if (is_unnamed_tag(c)) return;
        if (auto t = translator.record_definition(c)) out.types[Name{{spelling}}] = t;
        return;
      case CXCursor_EnumDecl:
        if (!clang_api().clang_isCursorDefinition(c) || is_unnamed_tag(c)) return;
        if (auto t = translator.enum_definition(c)) out.types[Name{{spelling}}] = t;
        return;
      case CXCursor_FunctionDecl:
        out.functions[Name{{spelling}}] = translator.declaration_type(c);
        return;
      case CXCursor_VarDecl:
        out.variables[Name{{spelling}}] = translator.declaration_type(c);
        return;
      default:
        return;
    }
  }

  static CXChildVisitResult visit(CXCursor c, CXCursor, CXClientData data) {
    // Built-in declarations have no file; everything else comes from the file or its includes.
    if (!cursor_file(c).empty()) static_cast<Collector*>(data)->declaration(c);
    return CXChildVisit_Continue;
  }
};

BNQualifiedNameAndType* to_c(const NamedTypes& entries, size_t* count) {
  auto* out = static_cast<BNQualifiedNameAndType*>(std::calloc(entries.size() + 1, sizeof(BNQualifiedNameAndType)));
  if (!out) throw std::bad_alloc();
  size_t i = 0;
  for (const auto& [name, type] : entries) {
    name_to_c(name, &out[i].name);
    out[i].type = type.share();
    ++i;
  }
  *count = i;
  return out;
}

// Parses in this process; the result as a JSON document (ok, errors, and the three name lists).
std::string parse_to_json(BNPlatform* platform, const std::string& path, const std::vector<std::string>& dirs,
                          const std::string& source) {
  Json::Value doc(Json::objectValue);
  std::string errors;
  Declarations decls;
  bool ok = false;
  ClangUnit unit;
  const bool parsed = unit.parse(platform, path, dirs, {}, errors);
  // A refused file shows in clang's messages only as one it could not find.
  if (!parsed && !refused_open().empty())
    errors = fmt::format("'{}' is not a regular file: the C parser reads only regular files\n{}", refused_open(), errors);
  if (parsed) {
    TypeTranslator translator(platform, source);
    Collector collector{translator, decls};
    try {
      clang_api().clang_visitChildren(unit.root(), Collector::visit, &collector);
      ok = true;
    } catch (const TranslateError& e) {
      errors = e.what;
    }
  }
  doc["ok"] = ok;
  doc["errors"] = errors;
  auto list = [](const NamedTypes& entries) {
    Json::Value out(Json::arrayValue);
    for (const auto& [name, type] : entries) {
      Json::Value e(Json::objectValue);
      e["name"] = name_to_json(name);
      e["type"] = type_to_json(type.get());
      out.append(std::move(e));
    }
    return out;
  };
  doc["types"] = list(decls.types);
  doc["variables"] = list(decls.variables);
  doc["functions"] = list(decls.functions);
  return write_json_document(doc);
}

bool read_list(const Json::Value& doc, const char* key, NamedTypes& out, std::string& errors) {
  const Json::Value& list = doc[key];
  if (!list.isArray()) {
    errors = "the C parser gave a malformed result";
    return false;
  }
  for (const Json::Value& e : list) {
    Name name;
    Rc<BNType> type;
    if (!name_from_json(e["name"], name, errors) || !type_from_json(e["type"], type, errors)) return false;
    out[std::move(name)] = std::move(type);
  }
  return true;
}

bool parse_source_file(BNPlatform* platform, const char* file_name, BNTypeParserResult* result, std::string& errors,
                       const char** include_dirs, size_t include_dir_count, const char* auto_type_source) {
  if (!platform) {
    errors = "no platform to parse for";
    return false;
  }
  const std::string path = from_c(file_name);
  if (path.empty()) {
    errors = "no file to parse";
    return false;
  }
  std::vector<std::string> dirs;
  for (size_t i = 0; include_dirs && i < include_dir_count; ++i) dirs.push_back(from_c(include_dirs[i]));
  const std::string source = from_c(auto_type_source);

  // The headers are untrusted: the parser runs in a child process with limits, where it opens
  // only regular files.
  std::string output;
  auto parse = [&] {
    open_only_regular_files();
    return parse_to_json(platform, path, dirs, source);
  };
  if (!run_isolated(parse, IsolatedLimits{}, output, errors)) return false;
  Json::Value doc;
  if (!parse_json_document(output, doc, errors) || !doc.isObject()) {
    errors = "the C parser gave a malformed result";
    return false;
  }
  if (!doc["ok"].asBool()) {
    errors = doc["errors"].asString();
    return false;
  }
  Declarations decls;
  if (!read_list(doc, "types", decls.types, errors) || !read_list(doc, "variables", decls.variables, errors) ||
      !read_list(doc, "functions", decls.functions, errors))
    return false;
  if (result) {
    *result = BNTypeParserResult{};
    result->types = to_c(decls.types, &result->typeCount);
    result->variables = to_c(decls.variables, &result->variableCount);
    result->functions = to_c(decls.functions, &result->functionCount);
  }
  return true;
}

void free_list(BNQualifiedNameAndType* list, size_t count) {
  if (!list) return;
  for (size_t i = 0; i < count; ++i) {
    BNFreeQualifiedName(&list[i].name);
    BNFreeType(list[i].type);
  }
  std::free(list);
}

}  // namespace

}  // namespace bncore

using namespace bncore;

extern "C" {

bool BNParseTypesFromSourceFile(BNPlatform* platform, const char* fileName, BNTypeParserResult* result,
                                char** errors, const char** includeDirs, size_t includeDirCount,
                                const char* autoTypeSource) {
  if (result) *result = BNTypeParserResult{};
  std::string error_text;
  const bool ok = BN_GUARD(
      parse_source_file(platform, fileName, result, error_text, includeDirs, includeDirCount, autoTypeSource), false);
  if (!ok && error_text.empty()) error_text = "the C parser failed";
  if (errors) *errors = BN_GUARD(alloc_string(error_text), nullptr);
  return ok;
}

void BNFreeTypeParserResult(BNTypeParserResult* result) {
  if (!result) return;
  free_list(result->types, result->typeCount);
  free_list(result->variables, result->variableCount);
  free_list(result->functions, result->functionCount);
  *result = BNTypeParserResult{};
}

}
