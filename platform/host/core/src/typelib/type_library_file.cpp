// Type libraries written as JSON documents and files (reading: type_library_reader.cpp).
#include <fmt/format.h>

#include "arch/arch.h"
#include "serialize/atomic_file.h"
#include "serialize/type_json.h"
#include "typelib/type_library.h"
#include "types/view_types.h"

namespace bncore {

namespace {

Json::Value named_list(const std::map<Name, Rc<BNType>>& entries) {
  Json::Value out(Json::arrayValue);
  for (const auto& [name, type] : entries) {
    Json::Value e(Json::objectValue);
    e["name"] = name_to_json(name);
    e["type"] = type_to_json(type.get());
    out.append(std::move(e));
  }
  return out;
}

// The ids named references inside the library give to each name.
void collect_ref_ids(const BNType* t, std::map<Name, std::string>& ids, int depth) {
  if (!t || depth > 512) return;
  if (t->named_ref && !t->named_ref->id.empty()) ids.emplace(t->named_ref->name, t->named_ref->id);
  collect_ref_ids(t->child.type.get(), ids, depth + 1);
  if (t->structure)
    for (const auto& m : t->structure->layout.members) collect_ref_ids(m.type.type.get(), ids, depth + 1);
  for (const auto& p : t->params) collect_ref_ids(p.type.type.get(), ids, depth + 1);
}

}  // namespace

Json::Value type_library_to_json(const BNTypeLibrary& library) {
  std::lock_guard lock(library.lock);
  Json::Value doc(Json::objectValue);
  doc["format"] = kTypeLibraryFormat;
  doc["version"] = kTypeLibraryVersion;
  doc["name"] = library.name;
  doc["architecture"] = library.arch ? Json::Value(library.arch->name) : Json::Value(Json::nullValue);
  Json::Value platforms(Json::arrayValue);
  for (const auto& p : library.platforms) platforms.append(p);
  doc["platforms"] = std::move(platforms);
  doc["named_types"] = named_list(library.named_types);
  doc["named_objects"] = named_list(library.named_objects);
  return doc;
}

bool write_type_library(const BNTypeLibrary& library, const std::string& path, std::string& error) {
  const std::string text = write_json_document(type_library_to_json(library));
  return write_file_atomically(path, text, error);
}

std::map<Name, std::string> type_library_ref_ids(const BNTypeLibrary& library) {
  std::map<Name, std::string> ids;
  std::lock_guard lock(library.lock);
  for (const auto& [n, t] : library.named_types) collect_ref_ids(t.get(), ids, 0);
  for (const auto& [n, t] : library.named_objects) collect_ref_ids(t.get(), ids, 0);
  return ids;
}

std::string type_library_type_id(const BNTypeLibrary& library, const std::map<Name, std::string>& ref_ids,
                                 const Name& name) {
  if (auto it = ref_ids.find(name); it != ref_ids.end()) return it->second;
  return generate_type_id(library.name, name);
}

}  // namespace bncore
