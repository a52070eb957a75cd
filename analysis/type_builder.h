#pragma once
// The analysis' type factory: primitive types, SLEB128 fields, pointers, and structures defined in
// the view under the "ZUVO_" prefix, looked up by their short name in the view, then in a cache.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "binaryninjaapi.h"

namespace analysis_plugin {

class TypeBuilder {
public:
  explicit TypeBuilder(BinaryNinja::BinaryView& bv);
  TypeBuilder(const TypeBuilder&) = delete;
  TypeBuilder& operator=(const TypeBuilder&) = delete;

  // Source string of every auto type id this builder generates.
  virtual std::string default_type_src() const;
  // The named type of the format's table, built on first request; the base knows none.
  virtual BinaryNinja::Ref<BinaryNinja::Type> get_or_create(const std::string& name);
  // The view's type "ZUVO_<name>", else the cache's entry under "ZUVO_<name>" (even a null
  // one), else the cache's entry under `name`; null when none.
  virtual BinaryNinja::Ref<BinaryNinja::Type> get(const std::string& name);
  virtual ~TypeBuilder();

  // Defines `structure` under `name`; with an alias, also a named reference to it under the alias,
  // which is then the result.
  BinaryNinja::Ref<BinaryNinja::Type> create_struct(BinaryNinja::Structure& structure, const std::string& name,
                                                    std::optional<std::string> alias);

  // The structure of `type`, following named references through the view; null when none.
  template <typename T>
  BinaryNinja::Ref<T> get_as(const BinaryNinja::Ref<BinaryNinja::Type>& type);

  static std::string format_type(std::string name);
  static std::string format_type(const char* name);

  BinaryNinja::Ref<BinaryNinja::Type> u32();
  BinaryNinja::Ref<BinaryNinja::Type> u16();
  BinaryNinja::Ref<BinaryNinja::Type> uintptr();
  BinaryNinja::Ref<BinaryNinja::Type> char_t();
  // The field type of one SLEB128 value encoded in `size` bytes.
  static BinaryNinja::Ref<BinaryNinja::Type> sleb128(size_t size);

  BinaryNinja::Ref<BinaryNinja::Type> void_ptr_t();
  BinaryNinja::Ref<BinaryNinja::Type> make_pointer(const BinaryNinja::Ref<BinaryNinja::Type>& type,
                                                   BinaryNinja::Architecture* arch);
  BinaryNinja::Ref<BinaryNinja::Type> make_const_pointer(const BinaryNinja::Ref<BinaryNinja::Type>& type,
                                                         BinaryNinja::Architecture* arch);
  BinaryNinja::Ref<BinaryNinja::Type> generic_func_ptr_t(BinaryNinja::Architecture* arch);

protected:
  BinaryNinja::BinaryView& bv_;
  std::unordered_map<std::string, BinaryNinja::Ref<BinaryNinja::Type>> cache_;

private:
  // The view's type of `id`, or `made` when the view has none.
  BinaryNinja::Ref<BinaryNinja::Type> registered(const std::string& id, const BinaryNinja::Ref<BinaryNinja::Type>& made);
  BinaryNinja::Ref<BinaryNinja::Type> pointer_to(const BinaryNinja::Ref<BinaryNinja::Type>& target,
                                                 BinaryNinja::Architecture* arch, bool is_const);
};

template <>
BinaryNinja::Ref<BinaryNinja::Structure> TypeBuilder::get_as<BinaryNinja::Structure>(
    const BinaryNinja::Ref<BinaryNinja::Type>& type);

}  // namespace analysis_plugin
