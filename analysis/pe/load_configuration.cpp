/*
 * Types the PE load-configuration directory. update_loadconfig_ty builds a structure from the
 * layout table, keeping the members of this image's PE type, and of the optional ones only those
 * the parsed directory holds. It places the structure at the directory's RVA when the whole
 * structure fits in the view. The CHPE member leads to define_arm64ec_metadata, which places the
 * ARM64EC metadata, its three tables and its dispatcher slots. Both methods read `load_config_`,
 * which run sets first.
 */
#include "analysis/pe/load_configuration.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "analysis/address.h"
#include "analysis/pe/load_configuration_layout.h"

namespace analysis_plugin::pe::analyzers {

using BinaryNinja::Confidence;
using BinaryNinja::Ref;
using BinaryNinja::Type;
using ZUVO::PE::CHPEMetadataARM64;

namespace {

constexpr uint8_t FULL = BinaryNinja::BN_FULL_CONFIDENCE;
constexpr const char* DIRECTORY_VARIABLE = "__load_configuration_directory_table";
constexpr const char* METADATA_VARIABLE = "__image_arm64ec_metadata";

using Field = uint32_t (CHPEMetadataARM64::*)() const;

// The three tables of the ARM64EC metadata: RVA, count, element type, variable name.
struct Arm64ecTable {
  // Accessor for the table's RVA; 0 means the image has no such table.
  Field rva;
  // Accessor for the element count; a count of 0 skips the table.
  Field count;
  const char* element;
  const char* variable;
};
constexpr std::array ARM64EC_TABLES{
    Arm64ecTable{&CHPEMetadataARM64::code_map, &CHPEMetadataARM64::code_map_count,
                 "IMAGE_ARM64EC_METADATA_CODE_RANGE", "__image_arm64ec_metadata.CodeMap"},
    Arm64ecTable{&CHPEMetadataARM64::code_ranges_to_entrypoints,
                 &CHPEMetadataARM64::code_ranges_to_entry_points_count,
                 "IMAGE_ARM64EC_CODE_RANGE_ENTRY_POINT",
                 "__image_arm64ec_metadata.CodeRangesToEntryPoints"},
    Arm64ecTable{&CHPEMetadataARM64::redirection_metadata,
                 &CHPEMetadataARM64::redirection_metadata_count,
                 "IMAGE_ARM64EC_METADATA_REDIRECTION",
                 "__image_arm64ec_metadata.RedirectionMetadata"},
};

// The dispatcher pointer slots: RVA, variable name, and whether the slot holds a function pointer
// (else a void*).
struct Arm64ecSlot {
  Field rva;
  const char* variable;
  // Selects the slot type: a generic function pointer when true, a void* otherwise. The view must
  // hold that pointer's full width.
  bool function;
};
constexpr std::array ARM64EC_SLOTS{
    Arm64ecSlot{&CHPEMetadataARM64::os_arm64x_dispatch_call_no_redirect,
                "__os_arm64x_dispatch_call_no_redirect_ptr", true},
    Arm64ecSlot{&CHPEMetadataARM64::os_arm64x_dispatch_ret, "__os_arm64x_dispatch_ret_ptr", true},
    Arm64ecSlot{&CHPEMetadataARM64::os_arm64x_dispatch_call, "__os_arm64x_dispatch_call_ptr", true},
    Arm64ecSlot{&CHPEMetadataARM64::os_arm64x_dispatch_icall, "__os_arm64x_dispatch_icall_ptr",
                true},
    Arm64ecSlot{&CHPEMetadataARM64::os_arm64x_dispatch_icall_cfg,
                "__os_arm64x_dispatch_icall_cfg_ptr", true},
    Arm64ecSlot{&CHPEMetadataARM64::get_x64_information_function_pointer,
                "GetX64InformationFunctionPointer_ptr", true},
    Arm64ecSlot{&CHPEMetadataARM64::set_x64_information_function_pointer,
                "SetX64InformationFunctionPointer_ptr", true},
    Arm64ecSlot{&CHPEMetadataARM64::os_arm64x_dispatch_fptr, "__os_arm64x_dispatch_fptr_ptr", false},
};

}  // namespace

void LoadConfiguration::run() {
  // Must be set before update_loadconfig_ty, which dereferences it without a check.
  load_config_ = pe().load_configuration();
  if (load_config_ == nullptr) return;
  update_loadconfig_ty();
}

uint64_t LoadConfiguration::view_address_of_va(uint64_t va) const {
  // Moves a VA by the difference between the two image bases, with no RVA case. For example, file
  // base 0x140000000, view base 0x180000000 and VA 0x140001000 give 0x180001000.
  return rebase_address(va, pe().imagebase(), bv_->GetImageBase());
}

void LoadConfiguration::update_loadconfig_ty() {
  namespace layout = load_config_layout;
  TypeBuilder& types = pe_types();
  const ZUVO::PE::LoadConfiguration& lc = *load_config_;

  BinaryNinja::StructureBuilder builder(BNCreateStructureBuilder());
  types.RVA();  // defines the named type "RVA" first when the view lacks it
  const Ref<Type> u32 = types.u32();
  const Ref<Type> u16 = types.u16();
  const Ref<Type> uintptr = types.uintptr();
  const Ref<Type> void_ptr = types.void_ptr_t();
  const Ref<Type> func_ptr = types.generic_func_ptr_t(nullptr);
  // Picks both the member variant filter and the structure name.
  const bool is_pe32 = pe().type() == ZUVO::PE::PE_TYPE::PE32;

  // Maps each layout type to a host type. When the named type cannot be made, GuardFlags falls
  // back to u32 (4 bytes) and CodeIntegrity to u32[3] (12 bytes).
  auto member_type = [&](layout::MemberType type) -> Ref<Type> {
    switch (type) {
      case layout::MemberType::U32: return u32;
      case layout::MemberType::U16: return u16;
      case layout::MemberType::UIntPtr: return uintptr;
      case layout::MemberType::VoidPtr: return void_ptr;
      case layout::MemberType::RVA: return types.RVA();
      case layout::MemberType::PtrToUIntPtr: return types.make_pointer(uintptr, nullptr);
      case layout::MemberType::PtrToU32: return types.make_pointer(u32, nullptr);
      case layout::MemberType::PtrToFuncPtr: return types.make_pointer(func_ptr, nullptr);
      case layout::MemberType::GuardFlags:
        if (Ref<Type> t = types.get_or_create("IMAGE_GUARD")) return t;
        return u32;
      case layout::MemberType::CodeIntegrity:
        if (Ref<Type> t = types.get_or_create("IMAGE_LOAD_CONFIG_CODE_INTEGRITY")) return t;
        return Type::ArrayType(Confidence<Ref<Type>>(u32, FULL), 3);
      // The loop types this member itself, so this arm only keeps the switch complete.
      case layout::MemberType::CHPEMetadata: break;
    }
    return void_ptr;
  };

  // Members are added in table order, so the table order is the structure's member order.
  for (const layout::Member& m : layout::members()) {
    if (m.variant == layout::Variant::PE32Only && !is_pe32) continue;
    if (m.variant == layout::Variant::PE32PlusOnly && is_pe32) continue;
    Ref<Type> type;
    if (m.type == layout::MemberType::CHPEMetadata) {
      // The metadata is typed whether or not the directory is long enough to hold the member.
      Ref<Type> metadata = define_arm64ec_metadata();
      // Without metadata the member is still a pointer, typed void*.
      type = metadata ? types.make_const_pointer(metadata, nullptr) : void_ptr;
    }
    if (!m.always && !lc.has(m.field)) continue;
    // Skipping optional members here means a short directory gives a shorter structure; members
    // are never padded in.
    if (!type) type = member_type(m.type);
    builder.AddMember(Confidence<Ref<Type>>(type, FULL), std::string(m.name));
  }

  Ref<BinaryNinja::Structure> structure = builder.Finalize();
  const std::string name = types.format_type(is_pe32 ? "IMAGE_LOAD_CONFIG_DIRECTORY32"
                                                     : "IMAGE_LOAD_CONFIG_DIRECTORY64");
  const Ref<Type> directory = types.create_struct(*structure, "_" + name, name);

  const ZUVO::PE::DataDirectory* dir =
      pe().data_directory(ZUVO::PE::DataDirectory::TYPES::LOAD_CONFIG_TABLE);
  // With no directory entry, or no created type, the structure may be defined but nothing is
  // placed.
  if (dir == nullptr || !directory) return;
  const uint64_t addr = view_address(dir->RVA());
  // A directory that lies outside the view is typed but not placed.
  if (!in_view(addr, structure->GetWidth())) return;
  // Placed at the directory's RVA, which view_address maps into the view.
  define_struct_at(addr, directory, DIRECTORY_VARIABLE, true);
}

Ref<Type> LoadConfiguration::define_arm64ec_metadata() {
  const ZUVO::PE::CHPEMetadata* chpe = load_config_->chpe_metadata();
  // Only ARM64 metadata is handled. Any other kind gives null, so the member becomes void*.
  if (chpe == nullptr || chpe->kind() != ZUVO::PE::CHPEMetadata::KIND::ARM64) return nullptr;
  const auto& meta = static_cast<const CHPEMetadataARM64&>(*chpe);
  TypeBuilder& types = pe_types();

  // A version below 2 selects both the V1 type and the V1 size below.
  Ref<Type> type = types.get_or_create(meta.version() < 2 ? "IMAGE_ARM64EC_METADATA_V1"
                                                          : "IMAGE_ARM64EC_METADATA_V2");
  if (!type) return nullptr;

  // The pointer is a VA, so it is mapped without the RVA rule. If the full metadata does not fit,
  // nothing is placed here, but the type is still returned.
  if (std::optional<uint64_t> pointer = load_config_->chpe_metadata_pointer()) {
    const uint64_t addr = view_address_of_va(*pointer);
    const uint64_t size = meta.version() < 2 ? CHPEMetadataARM64::V1_SIZE : CHPEMetadataARM64::V2_SIZE;
    if (in_view(addr, size)) define_struct_at(addr, type, METADATA_VARIABLE, false);
  }

  for (const Arm64ecTable& table : ARM64EC_TABLES) {
    const uint32_t rva = (meta.*table.rva)();
    if (rva == 0) continue;  // no table: its element type is not made either
    uint64_t count = (meta.*table.count)();
    Ref<Type> element = types.get_or_create(table.element);
    // The element type is made even for a table with a zero count, and the table is then skipped.
    if (count == 0 || !element) continue;
    // The element is a named reference; its size is that of the structure it names.
    Ref<BinaryNinja::Structure> structure = types.get_as<BinaryNinja::Structure>(element);
    // A type that is not a structure uses its own width. A width of 0 skips the table.
    const uint64_t width = structure ? structure->GetWidth() : element->GetWidth();
    const uint64_t addr = view_address(rva);
    if (width == 0 || !in_view(addr, width)) continue;
    // Trims the count to what the view holds. For example, 8-byte elements with a count of 100,
    // but only 40 bytes left in the view, give 5 elements.
    count = count_within_view(addr, width, count);
    define_array_at(addr, element, static_cast<size_t>(count), table.variable, false);
  }

  const Ref<Type> func_ptr = types.generic_func_ptr_t(nullptr);
  const Ref<Type> void_ptr = types.void_ptr_t();
  for (const Arm64ecSlot& slot : ARM64EC_SLOTS) {
    const uint32_t rva = (meta.*slot.rva)();
    if (rva == 0) continue;
    // Each slot's bounds check uses the width of the pointer type chosen for it.
    const Ref<Type>& slot_type = slot.function ? func_ptr : void_ptr;
    const uint64_t addr = view_address(rva);
    if (!in_view(addr, slot_type->GetWidth())) continue;
    define_type_at(addr, slot_type, std::string(slot.variable), false);
  }
  // Returned even when no metadata, table or slot could be placed.
  return type;
}

}  // namespace analysis_plugin::pe::analyzers
