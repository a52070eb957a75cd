#pragma once
// Host types translated into DWARF-editor types, each type text once per export.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binaryninjaapi.h"
#include "zuvo/dwarf/editor.hpp"

namespace dwarf_plugin {

class TypeEngine {
public:
  TypeEngine(ZUVO::dwarf::editor::CompilationUnit* unit, BinaryNinja::BinaryView* view) : unit_(unit), view_(view) {}
  TypeEngine(const TypeEngine&) = delete;
  TypeEngine& operator=(const TypeEngine&) = delete;
  ~TypeEngine();

  // The editor type for `type`, made on first request for its text; valid while the engine lives.
  ZUVO::dwarf::editor::Type& add_type(const BinaryNinja::Type& type);

private:
  using EditorType = ZUVO::dwarf::editor::Type;
  using Handle = std::unique_ptr<EditorType>;

  // The type's text with the view's default platform: the cache key.
  std::string text_of(const BinaryNinja::Type& type) const;
  // Keeps `created` under `key` unless a recursive call got there first; returns what is kept.
  EditorType& register_type(const std::string& key, Handle created);
  // Keeps a structure or enumeration without a name, never to be found again.
  EditorType& keep_anonymous(Handle created);

  EditorType& add_float(const BinaryNinja::Type& type, const std::string& key);
  EditorType& add_structure(const BinaryNinja::Type& type, const std::string& key);
  EditorType& add_enumeration(const BinaryNinja::Type& type, const std::string& key);
  EditorType& add_pointer(const BinaryNinja::Type& type, const std::string& key);
  EditorType& add_array(const BinaryNinja::Type& type, const std::string& key);
  EditorType& add_function_type(const BinaryNinja::Type& type, const std::string& key);
  EditorType& add_named_reference(const BinaryNinja::Type& type, const std::string& key);
  EditorType& resolve_named_reference(const BinaryNinja::Type& type, const std::string& key);

  uint64_t array_counter_ = 0;
  uint64_t function_counter_ = 0;
  std::unordered_map<std::string, Handle> cache_;
  std::vector<Handle> anonymous_types_;
  ZUVO::dwarf::editor::CompilationUnit* unit_;
  BinaryNinja::BinaryView* view_;
  // Keys of the named references being resolved: meeting one again means the references form a
  // loop (a type defined as a reference to itself, or two names for each other).
  std::unordered_set<std::string> resolving_;
};

}  // namespace dwarf_plugin
