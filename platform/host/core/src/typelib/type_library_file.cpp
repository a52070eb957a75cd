// Type libraries as JSON documents and files.
#include <fmt/format.h>

#include "arch/arch.h"
#include "serialize/atomic_file.h"
#include "serialize/json_fields.h"
#include "serialize/type_json.h"
#include "typelib/type_library.h"
#include "types/view_types.h"

namespace bncore {

namespace {

// Larger files are not type libraries of ours.
constexpr size_t kMaxTypeLibraryFile = size_t{1} << 30;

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

void read_named_list(const Json::Value& document, const char* key, std::map<Name, Rc<BNType>>& out) {
  size_t index = 0;
  for (const Json::Value& e : json_array(document, key)) {
    Name name;
    std::string error;
    if (!name_from_json(json_member(e, "name"), name, error))
      json_fail(fmt::format("{}[{}]: name: {}", key, index, error));
    if (name.empty()) json_fail(fmt::format("{}[{}]: empty name", key, index));
    Rc<BNType> type;
    if (!type_from_json(json_member(e, "type"), type, error))
      json_fail(fmt::format("{}[{}] '{}': bad type: {}", key, index, name.text(), error));
    if (!type) json_fail(fmt::format("{}[{}] '{}': no type", key, index, name.text()));
    out[name] = std::move(type);
    ++index;
  }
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

Rc<BNTypeLibrary> type_library_from_json(const Json::Value& doc, std::string& error) {
  try {
    if (!doc.isObject()) json_fail("the document is not a JSON object");
    if (!doc.isMember("format") || !doc["format"].isString() || doc["format"].asString() != kTypeLibraryFormat)
      json_fail("not a type library (no format mark)");
    const uint64_t version = json_u64(doc, "version");
    if (version != kTypeLibraryVersion)
      json_fail(fmt::format("unsupported type library version {} (this core reads version {})", version,
                            kTypeLibraryVersion));
    auto lib = make<BNTypeLibrary>();
    lib->name = json_string(doc, "name");
    const Json::Value& arch = json_member(doc, "architecture");
    if (!arch.isNull()) {
      if (!arch.isString()) json_fail("field 'architecture' is not a string");
      lib->arch = find_architecture(arch.asString());
      if (!lib->arch) json_fail(fmt::format("unknown architecture '{}'", arch.asString()));
    }
    for (const Json::Value& p : json_array(doc, "platforms")) {
      if (!p.isString()) json_fail("a platform name is not a string");
      lib->platforms.push_back(p.asString());
    }
    read_named_list(doc, "named_types", lib->named_types);
    read_named_list(doc, "named_objects", lib->named_objects);
    lib->finalized = true;
    return lib;
  } catch (const JsonReadError& e) {
    error = e.what;
    return nullptr;
  }
}

bool write_type_library(const BNTypeLibrary& library, const std::string& path, std::string& error) {
  const std::string text = write_json_document(type_library_to_json(library));
  return write_file_atomically(path, text, error);
}

Rc<BNTypeLibrary> read_type_library(const std::string& path, std::string& error) {
  std::string text;
  if (!read_whole_file(path, text, kMaxTypeLibraryFile, error)) return nullptr;
  Json::Value doc;
  std::string json_error;
  if (!parse_json_document(text, doc, json_error)) {
    error = fmt::format("broken JSON: {}", json_error);
    return nullptr;
  }
  return type_library_from_json(doc, error);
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
