#pragma once
// The members of the load-configuration directory structure, described as data: in order, with
// their type and the field of the parsed directory that decides whether they are present.
#include <cstdint>
#include <span>
#include <string_view>

#include "zuvo/pe.hpp"

namespace analysis_plugin::pe::load_config_layout {

enum class MemberType : uint8_t {
  U32,
  U16,
  UIntPtr,
  VoidPtr,
  RVA,
  PtrToUIntPtr,
  PtrToU32,
  PtrToFuncPtr,
  GuardFlags,     // the PE table's "IMAGE_GUARD"
  CodeIntegrity,  // the PE table's "IMAGE_LOAD_CONFIG_CODE_INTEGRITY"
  CHPEMetadata,   // const pointer to the ARM64EC metadata type, else void*
};

// Which directory layout a member belongs to.
enum class Variant : uint8_t { Both, PE32Only, PE32PlusOnly };

struct Member {
  std::string_view name;
  MemberType type;
  // Members without a field are always present; the others only when the parsed directory has
  // that field.
  bool always;
  ZUVO::PE::LoadConfiguration::FIELD field;
  Variant variant = Variant::Both;
};

// Every member of both layouts, in order.
std::span<const Member> members();

}  // namespace analysis_plugin::pe::load_config_layout
