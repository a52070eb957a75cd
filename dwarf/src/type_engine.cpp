#include "dwarf_plugin/type_engine.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "binaryninja/to_string.hpp"
#include "dwarf_plugin/generated_names.hpp"
#include "dwarf_plugin/log.hpp"

namespace dwarf_plugin {

namespace editor = ZUVO::dwarf::editor;
using BinaryNinja::Ref;

namespace {

// Base-type encodings of the editor, by the numbers the export uses.
constexpr uint32_t kSigned = 2, kSignedChar = 3, kUnsigned = 4, kUnsignedChar = 5, kBoolean = 6, kFloat = 7;

editor::BaseType::ENCODING encoding(uint32_t code) { return static_cast<editor::BaseType::ENCODING>(code); }

// The registered name of a structure or enumeration type as one text.
std::string structure_name(BNType* handle) {
  BNQualifiedName raw = BNTypeGetStructureName(handle);
  const BinaryNinja::QualifiedName name(&raw);
  BNFreeQualifiedName(&raw);
  return name.GetString(NoTokenEscapingType);
}

Ref<BinaryNinja::Type> child_of(BNType* handle) {
  BNTypeWithConfidence child = BNGetChildType(handle);
  if (!child.type) return nullptr;
  return new BinaryNinja::Type(child.type);
}

bool is_qualified(BNType* handle) { return BNIsTypeConst(handle).value || BNIsTypeVolatile(handle).value; }

// Enumerations get an unsigned underlying type of their width when it is a C integer width.
const char* underlying_name(uint64_t width) {
  switch (width) {
    case 1: return "uint8_t";
    case 2: return "uint16_t";
    case 4: return "uint32_t";
    case 8: return "uint64_t";
    default: return nullptr;
  }
}

}  // namespace

TypeEngine::~TypeEngine() {
  while (!anonymous_types_.empty()) anonymous_types_.pop_back();
}

std::string TypeEngine::text_of(const BinaryNinja::Type& type) const {
  return type.GetString(platform_.GetPtr(), NoTokenEscapingType);
}

TypeEngine::EditorType& TypeEngine::register_type(const std::string& key, Handle created) {
  return cache_.insert(key, std::move(created));
}

TypeEngine::EditorType& TypeEngine::keep_anonymous(Handle created) {
  anonymous_types_.push_back(std::move(created));
  return *anonymous_types_.back();
}

editor::Type& TypeEngine::add_type(const BinaryNinja::Type& type) {
  // Every reference being resolved belongs to this call: none stays marked if it is left early.
  struct Unmark {
    std::unordered_map<std::string, int>& keys;
    ~Unmark() { keys.clear(); }
  } unmark{resolving_};

  PendingStack pending;
  EditorType* done = begin(type, pending);
  while (!pending.empty()) {
    Pending& work = pending.back();
    if (done) accept(work, *done);
    if (Ref<BinaryNinja::Type> part = next_part(work)) {
      done = begin(*part, pending);  // may push: `work` is not used past this point
      continue;
    }
    done = &finish(work);
    pending.pop_back();
  }
  return *done;
}

void TypeEngine::add_named_type(const BinaryNinja::QualifiedName& name, BinaryNinja::Type& type) {
  add_type(type);
  const BNTypeClass cls = BNGetTypeClass(type.GetObject());
  if (cls == StructureTypeClass || cls == EnumerationTypeClass) return;
  add_type(*BinaryNinja::Type::NamedType(view_->GetTypeId(name), name, &type));
}

TypeEngine::EditorType* TypeEngine::begin(const BinaryNinja::Type& type, PendingStack& pending) {
  const std::string key = text_of(type);
  if (EditorType* hit = cache_.find(key)) return hit;

  BNType* handle = type.GetObject();
  if (is_qualified(handle)) return begin_qualified(type, key, pending);
  const uint64_t width = BNGetTypeWidth(handle);
  const bool is_signed = BNIsTypeSigned(handle).value;
  switch (BNGetTypeClass(handle)) {
    case VoidTypeClass:
      log().debug("Adding void");
      return &register_type(key, unit_->create_void_type());
    case BoolTypeClass:
      log().debug("Adding {} as bool", key);
      return &register_type(key, unit_->create_base_type(key, width, encoding(kBoolean)));
    case IntegerTypeClass:
      log().debug("Adding {} as integer", key);
      return &register_type(key, unit_->create_base_type(key, width, encoding(is_signed ? kSigned : kUnsigned)));
    case FloatTypeClass:
      return &add_float(type, key);
    case StructureTypeClass:
      return begin_structure(type, key, pending);
    case EnumerationTypeClass:
      return &add_enumeration(type, key);
    case PointerTypeClass:
      return begin_pointer(type, key, pending);
    case ArrayTypeClass:
      return begin_array(type, key, pending);
    case FunctionTypeClass:
      return begin_function_type(type, key, pending);
    case VarArgsTypeClass:
      log().warn("VarArgsTypeClass is not supported yet ({})", key);
      return &register_type(key, unit_->create_generic_type(key));
    case ValueTypeClass:
      log().warn("ValueTypeClass is not supported yet ({})", key);
      return &register_type(key, unit_->create_generic_type(key));
    case NamedTypeReferenceClass:
      return begin_named_reference(type, key, pending);
    case WideCharTypeClass:
      log().debug("Adding {} as widechar", key);
      return &register_type(key,
                            unit_->create_base_type(key, width, encoding(is_signed ? kSignedChar : kUnsignedChar)));
    case FragmentTypeClass:
    default:
      log().error("Not supported: FragmentTypeClass");
      return &register_type(key, unit_->create_void_type());
  }
}

Ref<BinaryNinja::Type> TypeEngine::next_part(Pending& work) {
  if (work.next == work.parts.size()) return nullptr;
  if (work.kind == Pending::Kind::Structure)
    log().debug(" Adding {} to {}", work.members[work.next].name, work.structure_name);
  return work.parts[work.next++];
}

void TypeEngine::accept(Pending& work, EditorType& part) {
  const size_t index = work.next - 1;
  switch (work.kind) {
    case Pending::Kind::Structure: {
      const BinaryNinja::StructureMember& member = work.members[index];
      if (member.bitWidth != 0) {
        const auto bit_offset = static_cast<int64_t>(member.offset * 8 + member.bitPosition);
        work.structure->add_bitfield(member.name, part, member.bitWidth, bit_offset);
      } else {
        work.structure->add_member(member.name, part, static_cast<int64_t>(member.offset));
      }
      return;
    }
    case Pending::Kind::Function:
      if (work.has_return && index == 0)
        work.function->set_return_type(part);
      else
        work.function->add_parameter(part);
      return;
    case Pending::Kind::Pointer:
    case Pending::Kind::Array:
    case Pending::Kind::Reference:
    case Pending::Kind::Qualified:
      work.last = &part;
      return;
  }
}

TypeEngine::EditorType& TypeEngine::finish(Pending& work) {
  // A type that a reference met inside its own target made meanwhile (see begin_named_reference)
  // is not made a second time.
  if (work.kind != Pending::Kind::Structure)
    if (EditorType* made = cache_.find(work.key)) {
      if (work.kind == Pending::Kind::Reference) done_resolving(work.key);
      return *made;
    }
  switch (work.kind) {
    case Pending::Kind::Pointer:
      return register_type(work.key, work.last->pointer_to());
    case Pending::Kind::Array:
      return register_type(work.key, unit_->create_array(work.key, *work.last, work.element_count));
    case Pending::Kind::Function:
      return register_type(work.key, std::move(work.function));
    case Pending::Kind::Structure:
      return *work.structure;
    case Pending::Kind::Reference:
      done_resolving(work.key);
      if (!work.makes_typedef) return *work.last;
      return register_type(work.key, unit_->create_typedef(work.name, *work.last));
    case Pending::Kind::Qualified: {
      // `const volatile T` is a const of a volatile of T, as compilers write it.
      Handle volatile_type = work.is_volatile ? work.last->volatile_of() : nullptr;
      EditorType& inner = volatile_type ? *volatile_type : *work.last;
      return register_type(work.key, work.is_const ? inner.const_of() : std::move(volatile_type));
    }
  }
  return *work.last;
}

TypeEngine::EditorType& TypeEngine::add_float(const BinaryNinja::Type& type, const std::string& key) {
  const uint64_t width = BNGetTypeWidth(type.GetObject());
  log().debug("Adding {} as float ({})", key, width);
  // A float without a text is named after its width, and kept under that name.
  const std::string name = float_name(key, width);
  return register_type(name, unit_->create_base_type(name, width, encoding(kFloat)));
}

TypeEngine::EditorType* TypeEngine::begin_structure(const BinaryNinja::Type& type, const std::string& key,
                                                    PendingStack& pending) {
  BNType* handle = type.GetObject();
  std::string name = structure_name(handle);
  log().debug("Adding {} as structure ({})", key, name);
  BNStructure* raw = BNGetTypeStructure(handle);
  if (!raw) {
    log().error("Can't get structure for type: {} ({})", name, key);
    return &register_type(key, unit_->create_void_type());
  }
  Ref<BinaryNinja::Structure> structure = new BinaryNinja::Structure(raw);

  std::unique_ptr<editor::StructType> created =
      unit_->create_structure(name, static_cast<editor::StructType::TYPE>(BNGetStructureType(raw)));
  const uint64_t width = BNGetStructureWidth(raw);
  if (width != 0) {
    log().debug("{}: {} bytes", name, width);
    created->set_size(width);
  }
  // Registered before the members, so that a member leading back here finds this structure.
  auto& kept = static_cast<editor::StructType&>(name.empty() ? keep_anonymous(std::move(created))
                                                             : register_type(key, std::move(created)));
  Pending work(Pending::Kind::Structure, key);
  work.structure = &kept;
  work.structure_name = std::move(name);
  work.members = structure->GetMembers();
  for (const BinaryNinja::StructureMember& member : work.members)
    work.parts.push_back(member.type ? member.type : BinaryNinja::Type::VoidType());
  pending.push_back(std::move(work));
  return nullptr;
}

TypeEngine::EditorType& TypeEngine::add_enumeration(const BinaryNinja::Type& type, const std::string& key) {
  BNType* handle = type.GetObject();
  const std::string name = structure_name(handle);
  log().debug("Adding {} as enum ({})", name, key);
  const uint64_t width = BNGetTypeWidth(handle);
  std::unique_ptr<editor::EnumType> created = unit_->create_enum(name);
  created->set_size(width);
  if (const char* underlying = underlying_name(width)) {
    auto base = unit_->create_base_type(underlying, width, encoding(kUnsigned));
    created->set_underlying_type(*base);
  }
  if (BNEnumeration* raw = BNGetTypeEnumeration(handle)) {
    Ref<BinaryNinja::Enumeration> enumeration = new BinaryNinja::Enumeration(raw);
    for (const BinaryNinja::EnumerationMember& member : enumeration->GetMembers())
      created->add_value(member.name, static_cast<int64_t>(member.value));
  }
  if (name.empty()) return keep_anonymous(std::move(created));
  return register_type(key, std::move(created));
}

TypeEngine::EditorType* TypeEngine::begin_qualified(const BinaryNinja::Type& type, const std::string& key,
                                                    PendingStack& pending) {
  log().debug("Adding {} as qualified type", key);
  // The same type without its qualifiers: the pointer's own const of `char *const` included.
  const BinaryNinja::Confidence<bool> no(false, 255);
  Ref<BinaryNinja::Type> plain = type.WithQualifiers(no, no);
  if (!plain || is_qualified(plain->GetObject())) {
    // Nothing to put the qualifiers on: the type stands for itself, unqualified.
    log().warn("Can't take the qualifiers off {}", key);
    return &register_type(key, unit_->create_generic_type(key));
  }
  BNType* handle = type.GetObject();
  Pending& work = pending.emplace_back(Pending::Kind::Qualified, key);
  work.is_const = BNIsTypeConst(handle).value;
  work.is_volatile = BNIsTypeVolatile(handle).value;
  work.parts.push_back(plain);
  return nullptr;
}

TypeEngine::EditorType* TypeEngine::begin_pointer(const BinaryNinja::Type& type, const std::string& key,
                                                  PendingStack& pending) {
  Ref<BinaryNinja::Type> target = child_of(type.GetObject());
  if (!target) target = BinaryNinja::Type::VoidType();  // a pointer to nothing known points to void
  const std::string target_key = text_of(*target);
  log().debug("Adding {} as pointer ({})", target_key, key);
  // A target translated before is pointed at at once: no work to push, no second text to ask for.
  if (EditorType* known = cache_.find(target_key)) return &register_type(key, known->pointer_to());
  pending.emplace_back(Pending::Kind::Pointer, key).parts.push_back(target);
  return nullptr;
}

TypeEngine::EditorType* TypeEngine::begin_array(const BinaryNinja::Type& type, const std::string& key,
                                                PendingStack& pending) {
  BNType* handle = type.GetObject();
  ++array_counter_;
  log().debug("Adding array {}", array_label(array_counter_));
  Ref<BinaryNinja::Type> element = child_of(handle);
  const uint64_t count = BNGetTypeElementCount(handle);
  if (element) {
    Pending& work = pending.emplace_back(Pending::Kind::Array, key);
    work.parts.push_back(element);
    work.element_count = count;
    return nullptr;
  }
  // An array without element type gets an element type of its own, released once it is used.
  Handle placeholder = unit_->create_generic_type("element_t");
  Handle array = unit_->create_array(key, *placeholder, count);
  placeholder.reset();
  return &register_type(key, std::move(array));
}

TypeEngine::EditorType* TypeEngine::begin_function_type(const BinaryNinja::Type& type, const std::string& key,
                                                        PendingStack& pending) {
  BNType* handle = type.GetObject();
  const std::string name = key.empty() ? function_type_name(++function_counter_) : key;
  log().debug("Adding {} as function type", name);
  Pending work(Pending::Kind::Function, key);
  work.function = unit_->create_function_type(name);
  if (type.HasVariableArguments().GetValue()) work.function->set_variadic();
  Ref<BinaryNinja::Type> returned = child_of(handle);
  if (returned && BNGetTypeClass(returned->GetObject()) != VoidTypeClass) {
    work.has_return = true;
    work.parts.push_back(returned);
  }
  for (const BinaryNinja::FunctionParameter& parameter : type.GetParameters()) {
    Ref<BinaryNinja::Type> parameter_type = parameter.type.GetValue();
    work.parts.push_back(parameter_type ? parameter_type : BinaryNinja::Type::VoidType());
  }
  pending.push_back(std::move(work));
  return nullptr;
}

TypeEngine::EditorType* TypeEngine::begin_named_reference(const BinaryNinja::Type& type, const std::string& key,
                                                          PendingStack& pending) {
  // A reference met again inside its own target is resolved once more from there. In C that only
  // happens through a structure, which is registered before its members: `typedef struct list
  // list_t; struct list { list_t *next; };` meets list_t again in struct list, whose translation is
  // found at once, and `typedef struct s *s_ref; struct s { s_ref next; };` meets s_ref again in
  // struct s, where the pointer to the registered struct s is made at once. References with no
  // structure between (a type defined as a reference to itself, two names for each other) meet
  // themselves once more inside that second resolution: such a loop has no end to resolve to.
  int& resolutions = resolving_[key];
  if (resolutions == 2) {
    log().error("Can't resolve the typedef of {}", key);
    return &register_type(key, unit_->create_generic_type(key));
  }
  ++resolutions;
  EditorType* made = resolve_named_reference(type, key, pending);
  if (made) done_resolving(key);  // otherwise it stays marked until its target is translated
  return made;
}

void TypeEngine::done_resolving(const std::string& key) {
  auto found = resolving_.find(key);
  if (found != resolving_.end() && --found->second <= 0) resolving_.erase(found);
}

TypeEngine::EditorType* TypeEngine::resolve_named_reference(const BinaryNinja::Type& type, const std::string& key,
                                                            PendingStack& pending) {
  BNNamedTypeReference* raw = BNGetTypeNamedTypeReference(type.GetObject());
  BNType* resolved = nullptr;
  Ref<BinaryNinja::NamedTypeReference> reference;
  if (raw) {
    reference = new BinaryNinja::NamedTypeReference(raw);
    BNQualifiedName raw_name = BNGetTypeReferenceName(raw);
    const BinaryNinja::QualifiedName referenced(&raw_name);
    BNFreeQualifiedName(&raw_name);
    log().debug("Adding typedef: {} ({})", referenced.GetComponents(), reference->GetTypeId());
    resolved = BNGetAnalysisTypeByRef(view_->GetObject(), raw);
  }
  if (!resolved) {
    log().error("Can't resolve the typedef of {}", key);
    return &register_type(key, unit_->create_generic_type(key));
  }
  Ref<BinaryNinja::Type> target = new BinaryNinja::Type(resolved);

  const std::string alias = text_of(*target);
  std::string name = binaryninja::to_string(reference->GetName());
  log().debug("name_str:             {}", key);
  log().debug("ntr->GetName():       {}", name);
  log().debug("alias->GetTypeName(): {}", binaryninja::to_string(target->GetTypeName()));
  log().debug("alias->GetString():   {}", alias);

  // A reference whose name is its target's own text stands for the target itself.
  const bool names_target = alias == name;
  if (names_target)
    if (EditorType* hit = cache_.find(alias)) return hit;
  // Otherwise the typedef is made once its target is translated.
  Pending work(Pending::Kind::Reference, key);
  work.parts.push_back(target);
  work.name = std::move(name);
  work.makes_typedef = !names_target;
  pending.push_back(std::move(work));
  return nullptr;
}

}  // namespace dwarf_plugin
