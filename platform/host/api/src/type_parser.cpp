// The C type parser: Platform::ParseTypesFromSourceFile and BinaryView::ParseTypeString.
#include "binaryninjaapi.h"
#include "core_strings.h"

namespace BinaryNinja {

namespace {

void take_map(BNQualifiedNameAndType* list, size_t count, std::map<QualifiedName, Ref<Type>>& out) {
  out.clear();
  for (size_t i = 0; i < count; ++i)
    out[QualifiedName(&list[i].name)] = list[i].type ? new Type(BNNewTypeReference(list[i].type)) : nullptr;
}

}  // namespace

bool Platform::ParseTypesFromSourceFile(const std::string& fileName, std::map<QualifiedName, Ref<Type>>& types,
                                        std::map<QualifiedName, Ref<Type>>& variables,
                                        std::map<QualifiedName, Ref<Type>>& functions, std::string& errors,
                                        const std::vector<std::string>& includeDirs,
                                        const std::string& autoTypeSource) {
  std::vector<const char*> dirs;
  dirs.reserve(includeDirs.size());
  for (const auto& d : includeDirs) dirs.push_back(d.c_str());
  BNTypeParserResult result{};
  char* error_text = nullptr;
  const bool ok = BNParseTypesFromSourceFile(handle_, fileName.c_str(), &result, &error_text, dirs.data(),
                                             dirs.size(), autoTypeSource.c_str());
  errors = detail::take_string(error_text);
  take_map(result.types, result.typeCount, types);
  take_map(result.variables, result.variableCount, variables);
  take_map(result.functions, result.functionCount, functions);
  BNFreeTypeParserResult(&result);
  return ok;
}

bool BinaryView::ParseTypeString(const std::string& text, QualifiedNameAndType& result, std::string& errors,
                                 const std::set<QualifiedName>& type_names_allowed_redefinition,
                                 bool import_dependencies) {
  std::vector<BNQualifiedName> allowed;
  allowed.reserve(type_names_allowed_redefinition.size());
  for (const auto& n : type_names_allowed_redefinition) allowed.push_back(n.GetAPIObject());
  BNQualifiedNameAndType out{};
  char* error_text = nullptr;
  const bool ok = BNParseTypeString(handle_, text.c_str(), &out, &error_text, allowed.data(), allowed.size(),
                                    import_dependencies);
  for (auto& n : allowed) BNFreeQualifiedName(&n);
  errors = detail::take_string(error_text);
  if (ok) {
    result.name = QualifiedName::FromAPIObject(&out.name);
    result.type = out.type ? new Type(out.type) : nullptr;
  }
  return ok;
}

}  // namespace BinaryNinja
