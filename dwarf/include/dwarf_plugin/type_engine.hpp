#pragma once
// Host types translated into DWARF-editor types, each type text once per export.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binaryninjaapi.h"
#include "dwarf_plugin/type_cache.hpp"
#include "zuvo/dwarf/editor.hpp"

namespace dwarf_plugin {

class TypeEngine {
public:
  TypeEngine(ZUVO::dwarf::editor::CompilationUnit* unit, BinaryNinja::BinaryView* view)
      : unit_(unit), view_(view), platform_(view->GetDefaultPlatform()) {}
  TypeEngine(const TypeEngine&) = delete;
  TypeEngine& operator=(const TypeEngine&) = delete;
  ~TypeEngine();

  // The editor type for `type`, made on first request for its text; valid while the engine lives.
  ZUVO::dwarf::editor::Type& add_type(const BinaryNinja::Type& type);
  // A type the view defines under `name`. A structure or enumeration carries its name in its text;
  // any other type is named only by the view (a C typedef such as `typedef long intptr_t`), so the
  // name is added as well, as a typedef of the type.
  void add_named_type(const BinaryNinja::QualifiedName& name, BinaryNinja::Type& type);

private:
  using EditorType = ZUVO::dwarf::editor::Type;
  using Handle = std::unique_ptr<EditorType>;

  // The type's text with the view's default platform: the cache key.
  std::string text_of(const BinaryNinja::Type& type) const;
  // Keeps `created` under `key` unless a recursive call got there first; returns what is kept.
  EditorType& register_type(const std::string& key, Handle created);
  // Keeps a structure or enumeration without a name, never to be found again.
  EditorType& keep_anonymous(Handle created);

  // A compound type whose parts are being translated. The parts are translated one after the
  // other from a stack of these kept on the heap, not by recursion: a view can chain named types
  // to any length (each structure pointing at the previous one), and the native stack must not
  // grow with that length.
  struct Pending {
    enum class Kind { Pointer, Array, Function, Structure, Reference, Qualified };
    Pending(Kind work_kind, std::string type_key) : kind(work_kind), key(std::move(type_key)) {}

    Kind kind;
    std::string key;
    std::vector<BinaryNinja::Ref<BinaryNinja::Type>> parts;  // translated in this order
    size_t next = 0;                                         // the next part to translate
    EditorType* last = nullptr;                              // the latest part's translation
    uint64_t element_count = 0;                              // array
    std::unique_ptr<ZUVO::dwarf::editor::FunctionType> function;  // function, registered when done
    bool has_return = false;                                 // function: parts[0] is the return type
    ZUVO::dwarf::editor::StructType* structure = nullptr;    // structure, already registered
    std::string structure_name;
    std::vector<BinaryNinja::StructureMember> members;       // structure, one per part
    std::string name;                                        // reference: the typedef's name
    bool makes_typedef = false;                              // reference: false when it names its target
    bool is_const = false, is_volatile = false;              // qualified
  };
  using PendingStack = std::vector<Pending>;

  // The translation of `type` when it is made at once; otherwise null, with its work pushed.
  EditorType* begin(const BinaryNinja::Type& type, PendingStack& pending);
  // The next part of `work` to translate, after its preceding message; null when all are done.
  BinaryNinja::Ref<BinaryNinja::Type> next_part(Pending& work);
  // Takes the translation of the part that `next_part` gave last.
  void accept(Pending& work, EditorType& part);
  // Makes and keeps the type once all its parts are translated.
  EditorType& finish(Pending& work);

  EditorType& add_float(const BinaryNinja::Type& type, const std::string& key);
  EditorType* begin_structure(const BinaryNinja::Type& type, const std::string& key, PendingStack& pending);
  EditorType& add_enumeration(const BinaryNinja::Type& type, const std::string& key);
  EditorType* begin_qualified(const BinaryNinja::Type& type, const std::string& key, PendingStack& pending);
  EditorType* begin_pointer(const BinaryNinja::Type& type, const std::string& key, PendingStack& pending);
  EditorType* begin_array(const BinaryNinja::Type& type, const std::string& key, PendingStack& pending);
  EditorType* begin_function_type(const BinaryNinja::Type& type, const std::string& key, PendingStack& pending);
  EditorType* begin_named_reference(const BinaryNinja::Type& type, const std::string& key, PendingStack& pending);
  EditorType* resolve_named_reference(const BinaryNinja::Type& type, const std::string& key, PendingStack& pending);
  // Marks `key` as no longer being resolved by one of its resolutions.
  void done_resolving(const std::string& key);

  uint64_t array_counter_ = 0;
  uint64_t function_counter_ = 0;
  TypeCache cache_;
  std::vector<Handle> anonymous_types_;
  ZUVO::dwarf::editor::CompilationUnit* unit_;
  BinaryNinja::BinaryView* view_;
  // The view's default platform, which every type text is made with: fetched once per export.
  BinaryNinja::Ref<BinaryNinja::Platform> platform_;
  // Keys of the named references being resolved, with how many times each is (once, or twice when
  // it was met again inside its own target). See begin_named_reference.
  std::unordered_map<std::string, int> resolving_;
};

}  // namespace dwarf_plugin
