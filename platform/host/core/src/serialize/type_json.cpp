#include "serialize/type_json.h"

#include <fmt/format.h>

#include <memory>
#include <sstream>

#include "arch/arch.h"
#include "serialize/json_fields.h"

namespace bncore {

namespace {

// JSON nesting accepted by the parser; a type level takes a few JSON levels.
constexpr int kMaxJsonDepth = 4 * kMaxTypeDepth + 64;

Json::Value conf_bool(const ConfBool& v) {
  Json::Value out(Json::objectValue);
  out["value"] = v.value;
  out["confidence"] = v.confidence;
  return out;
}

Json::Value location_to_json(const Location& loc) {
  Json::Value out(Json::objectValue);
  out["valid"] = loc.valid;
  out["source"] = static_cast<unsigned>(loc.variable.type);
  out["index"] = loc.variable.index;
  out["storage"] = Json::Int64(loc.variable.storage);
  return out;
}

Json::Value conf_type(const ConfType& t) {
  Json::Value out(Json::objectValue);
  out["type"] = type_to_json(t.type.get());
  out["confidence"] = t.confidence;
  return out;
}

Json::Value structure_to_json(const StructLayout& layout) {
  Json::Value out(Json::objectValue);
  out["width"] = Json::UInt64(layout.width);
  out["alignment"] = Json::UInt64(layout.alignment);
  out["alignment_set"] = layout.alignment_set;
  out["variant"] = static_cast<unsigned>(layout.variant);
  out["packed"] = layout.packed;
  Json::Value members(Json::arrayValue);
  for (const StructMember& m : layout.members) {
    Json::Value jm(Json::objectValue);
    jm["name"] = m.name;
    jm["type"] = conf_type(m.type);
    jm["offset"] = Json::UInt64(m.offset);
    jm["bit_position"] = m.bit_position;
    jm["bit_width"] = m.bit_width;
    jm["access"] = static_cast<unsigned>(m.access);
    jm["scope"] = static_cast<unsigned>(m.scope);
    members.append(std::move(jm));
  }
  out["members"] = std::move(members);
  return out;
}

Json::Value enumeration_to_json(const BNEnumeration& e) {
  Json::Value members(Json::arrayValue);
  for (const EnumMember& m : e.members) {
    Json::Value jm(Json::objectValue);
    jm["name"] = m.name;
    jm["value"] = Json::UInt64(m.value);
    jm["default"] = m.is_default;
    members.append(std::move(jm));
  }
  Json::Value out(Json::objectValue);
  out["members"] = std::move(members);
  return out;
}

// --- reading -----------------------------------------------------------------------------------

ConfBool read_conf_bool(const Json::Value& object, const char* key) {
  const Json::Value& v = json_object(object, key);
  return ConfBool{json_bool(v, "value"), json_confidence(v, "confidence")};
}

Location read_location(const Json::Value& object, const char* key) {
  const Json::Value& v = json_object(object, key);
  Location loc;
  loc.valid = json_bool(v, "valid");
  loc.variable.type = json_enum(v, "source", FlagVariableSourceType);
  loc.variable.index = static_cast<uint32_t>(json_u64(v, "index", UINT32_MAX));
  loc.variable.storage = json_i64(v, "storage");
  return loc;
}

BNArchitecture* read_arch(const Json::Value& object, const char* key) {
  const Json::Value& v = json_member(object, key);
  if (v.isNull()) return nullptr;
  if (!v.isString()) json_fail(fmt::format("field '{}' is not a string", key));
  BNArchitecture* arch = find_architecture(v.asString());
  if (!arch) json_fail(fmt::format("unknown architecture '{}'", v.asString()));
  return arch;
}

Name read_name(const Json::Value& object, const char* key) {
  Name name;
  std::string error;
  if (!name_from_json(json_member(object, key), name, error)) json_fail(fmt::format("{}: {}", key, error));
  return name;
}

Rc<BNType> read_type(const Json::Value& v, int depth, NestedTypeReader* nested);

ConfType read_conf_type(const Json::Value& object, const char* key, int depth, NestedTypeReader* nested) {
  const Json::Value& v = json_object(object, key);
  const Json::Value& type = json_member(v, "type");
  return ConfType{nested ? nested->read(type, depth + 1) : read_type(type, depth + 1, nullptr),
                  json_confidence(v, "confidence")};
}

Rc<BNStructure> read_structure(const Json::Value& v, int depth, NestedTypeReader* nested) {
  auto s = make<BNStructure>();
  StructLayout& layout = s->layout;
  layout.width = json_u64(v, "width", kMaxTypeWidth);
  layout.alignment = json_u64(v, "alignment", kMaxTypeAlignment);
  if (layout.alignment == 0) json_fail("structure alignment is 0");
  layout.alignment_set = json_bool(v, "alignment_set");
  layout.variant = json_enum(v, "variant", UnionStructureType);
  layout.packed = json_bool(v, "packed");
  for (const Json::Value& jm : json_array(v, "members")) {
    StructMember m;
    m.name = json_string(jm, "name");
    m.type = read_conf_type(jm, "type", depth, nested);
    m.offset = json_u64(jm, "offset", kMaxTypeWidth);
    m.bit_position = static_cast<uint8_t>(json_u64(jm, "bit_position", kMaxBitPosition));
    m.bit_width = static_cast<uint8_t>(json_u64(jm, "bit_width", kMaxBitWidth));
    m.access = json_enum(jm, "access", PublicAccess);
    m.scope = json_enum(jm, "scope", FriendScope);
    layout.members.push_back(std::move(m));
  }
  return s;
}

Rc<BNEnumeration> read_enumeration(const Json::Value& v) {
  auto e = make<BNEnumeration>();
  for (const Json::Value& jm : json_array(v, "members"))
    e->members.push_back(EnumMember{json_string(jm, "name"), json_u64(jm, "value"), json_bool(jm, "default")});
  return e;
}

Rc<BNNamedTypeReference> read_named_ref(const Json::Value& v) {
  auto r = make<BNNamedTypeReference>();
  r->cls = json_enum(v, "class", EnumNamedTypeClass);
  r->id = json_string(v, "id");
  r->name = read_name(v, "name");
  return r;
}

Rc<BNType> read_type(const Json::Value& v, int depth, NestedTypeReader* nested) {
  if (v.isNull()) return nullptr;
  if (depth > kMaxTypeDepth) json_fail("types nested too deeply");
  if (!v.isObject()) json_fail("a type is not an object");
  auto t = make<BNType>();
  t->cls = json_enum(v, "class", FragmentTypeClass);
  t->width = json_u64(v, "width", kMaxTypeWidth);
  t->alignment = json_u64(v, "alignment", kMaxTypeAlignment);
  if (t->alignment == 0) json_fail("type alignment is 0");
  t->is_signed = read_conf_bool(v, "signed");
  t->is_const = read_conf_bool(v, "const");
  t->is_volatile = read_conf_bool(v, "volatile");
  t->alt_name = json_string(v, "alternate_name");
  t->registered_name = read_name(v, "registered_name");
  t->arch = read_arch(v, "architecture");
  if (v.isMember("child")) t->child = read_conf_type(v, "child", depth, nested);
  if (v.isMember("reference_type")) t->ref_type = json_enum(v, "reference_type", NoReference);
  if (v.isMember("element_count")) t->element_count = json_u64(v, "element_count");
  if (v.isMember("structure")) t->structure = read_structure(json_object(v, "structure"), depth, nested);
  if (v.isMember("enumeration")) t->enumeration = read_enumeration(json_object(v, "enumeration"));
  if (v.isMember("named_reference")) t->named_ref = read_named_ref(json_object(v, "named_reference"));
  if (v.isMember("function")) {
    const Json::Value& f = json_object(v, "function");
    t->return_default_location = json_bool(f, "return_default_location");
    t->return_location = read_location(f, "return_location");
    const Json::Value& cc = json_member(f, "calling_convention");
    if (!cc.isNull()) {
      BNArchitecture* arch = read_arch(cc, "architecture");
      const std::string name = json_string(cc, "name");
      t->convention = arch ? arch->calling_convention(name) : nullptr;
      if (!t->convention) json_fail(fmt::format("unknown calling convention '{}'", name));
    }
    t->convention_confidence = json_confidence(f, "calling_convention_confidence");
    for (const Json::Value& jp : json_array(f, "parameters")) {
      Parameter p;
      p.name = json_string(jp, "name");
      p.type = read_conf_type(jp, "type", depth, nested);
      p.default_location = json_bool(jp, "default_location");
      p.location = read_location(jp, "location");
      t->params.push_back(std::move(p));
    }
    t->has_varargs = read_conf_bool(f, "variable_arguments");
    const Json::Value& adj = json_object(f, "stack_adjustment");
    t->stack_adjust = ConfOffset{json_i64(adj, "value"), json_confidence(adj, "confidence")};
  }
  if (const char* missing = missing_class_part(*t)) json_fail(missing);
  return t;
}

}  // namespace

Json::Value name_to_json(const Name& name) {
  Json::Value out(Json::objectValue);
  Json::Value components(Json::arrayValue);
  for (const std::string& c : name.components) components.append(c);
  out["components"] = std::move(components);
  out["join"] = name.join;
  return out;
}

bool name_from_json(const Json::Value& value, Name& out, std::string& error) {
  try {
    Name name;
    name.join = json_string(value, "join");
    for (const Json::Value& c : json_array(value, "components")) {
      if (!c.isString()) json_fail("a name component is not a string");
      name.components.push_back(c.asString());
    }
    out = std::move(name);
    return true;
  } catch (const JsonReadError& e) {
    error = e.what;
    return false;
  }
}

Json::Value type_to_json(const BNType* t) {
  if (!t) return Json::Value(Json::nullValue);
  Json::Value out(Json::objectValue);
  out["class"] = static_cast<unsigned>(t->cls);
  out["width"] = Json::UInt64(t->width);
  out["alignment"] = Json::UInt64(t->alignment);
  out["signed"] = conf_bool(t->is_signed);
  out["const"] = conf_bool(t->is_const);
  out["volatile"] = conf_bool(t->is_volatile);
  out["alternate_name"] = t->alt_name;
  out["registered_name"] = name_to_json(t->registered_name);
  out["architecture"] = t->arch ? Json::Value(t->arch->name) : Json::Value(Json::nullValue);
  if (t->child.type || t->child.confidence) out["child"] = conf_type(t->child);
  if (t->ref_type != PointerReferenceType) out["reference_type"] = static_cast<unsigned>(t->ref_type);
  if (t->element_count) out["element_count"] = Json::UInt64(t->element_count);
  if (t->structure) out["structure"] = structure_to_json(t->structure->layout);
  if (t->enumeration) out["enumeration"] = enumeration_to_json(*t->enumeration);
  if (t->named_ref) {
    Json::Value r(Json::objectValue);
    r["class"] = static_cast<unsigned>(t->named_ref->cls);
    r["id"] = t->named_ref->id;
    r["name"] = name_to_json(t->named_ref->name);
    out["named_reference"] = std::move(r);
  }
  if (t->cls == FunctionTypeClass) {
    Json::Value f(Json::objectValue);
    f["return_default_location"] = t->return_default_location;
    f["return_location"] = location_to_json(t->return_location);
    if (t->convention) {
      Json::Value cc(Json::objectValue);
      cc["architecture"] = t->convention->arch ? Json::Value(t->convention->arch->name) : Json::Value();
      cc["name"] = t->convention->name;
      f["calling_convention"] = std::move(cc);
    } else {
      f["calling_convention"] = Json::Value(Json::nullValue);
    }
    f["calling_convention_confidence"] = t->convention_confidence;
    Json::Value params(Json::arrayValue);
    for (const Parameter& p : t->params) {
      Json::Value jp(Json::objectValue);
      jp["name"] = p.name;
      jp["type"] = conf_type(p.type);
      jp["default_location"] = p.default_location;
      jp["location"] = location_to_json(p.location);
      params.append(std::move(jp));
    }
    f["parameters"] = std::move(params);
    f["variable_arguments"] = conf_bool(t->has_varargs);
    Json::Value adj(Json::objectValue);
    adj["value"] = Json::Int64(t->stack_adjust.value);
    adj["confidence"] = t->stack_adjust.confidence;
    f["stack_adjustment"] = std::move(adj);
    out["function"] = std::move(f);
  }
  return out;
}

bool type_from_json(const Json::Value& value, Rc<BNType>& out, std::string& error, NestedTypeReader* nested,
                    int depth) {
  try {
    out = read_type(value, depth, nested);
    return true;
  } catch (const JsonReadError& e) {
    error = e.what;
    return false;
  }
}

namespace {

// Building a reader or writer is costly next to the small documents a database holds by the
// thousand, so each thread keeps one of each.
Json::CharReader& document_reader() {
  thread_local const std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kMaxJsonDepth;
    builder["rejectDupKeys"] = true;
    builder["failIfExtra"] = true;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  return *reader;
}

Json::StreamWriter& document_writer() {
  thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  return *writer;
}

}  // namespace

bool parse_json_document(const std::string& text, Json::Value& out, std::string& error) {
  std::string errors;
  bool ok = false;
  try {
    ok = document_reader().parse(text.data(), text.data() + text.size(), &out, &errors);
  } catch (const std::exception& e) {  // the reader throws when nesting exceeds its limit
    errors = e.what();
  }
  if (!ok) {
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
    error = errors.empty() ? "not a JSON document" : errors;
    return false;
  }
  return true;
}

std::string write_json_document(const Json::Value& value) {
  std::ostringstream out;
  document_writer().write(value, &out);
  return std::move(out).str();
}

}  // namespace bncore
