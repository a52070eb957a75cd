#include "analysis/pe/runtime_functions.h"


namespace analysis_plugin::pe::analyzers {

using BinaryNinja::Platform;
using BinaryNinja::Ref;
using ZUVO::PE::ExceptionInfo;
using ZUVO::PE::RuntimeFunctionAArch64;
using ZUVO::PE::RuntimeFunctionX64;
using Flag = RuntimeFunctionAArch64::PACKED_FLAGS;

Ref<Platform> RuntimeFunctions::windows_x64() {
  static const Ref<Platform> PLATFORM = Platform::GetByName("windows-x86_64");
  return PLATFORM;
}

Ref<Platform> RuntimeFunctions::windows_arm64() {
  static const Ref<Platform> PLATFORM = Platform::GetByName("windows-aarch64");
  return PLATFORM;
}

void RuntimeFunctions::create_function(const Ref<Platform>& platform, uint64_t address) {
  // Without the platform the host has no way to make the function; the entry's data is still typed.
  if (!platform) return;
  if (BNFunction* function = BNCreateUserFunction(bv_->GetObject(), platform->GetObject(), address))
    BNFreeFunction(function);
}

void RuntimeFunctions::run() {
  for (const ExceptionInfo& entry : pe().exceptions()) {
    if (const auto* x64 = entry.as<RuntimeFunctionX64>()) {
      create_function(windows_x64(), view_address(x64->rva_start()));
    } else if (const auto* arm64 = entry.as<RuntimeFunctionAArch64>()) {
      create_function(windows_arm64(), view_address(arm64->rva_start()));
      define_arm64(*arm64);
    }
  }
}

void RuntimeFunctions::define_arm64(const RuntimeFunctionAArch64& entry) {
  ZUVO::result<uint64_t> record = pe().offset_to_virtual_address(entry.offset(), 0);
  if (!record) return;
  const uint64_t pdata = view_address(*record);
  const Flag flag = entry.flag();
  if (flag == Flag::RESERVED || !in_view(pdata, PDATA_SIZE)) return;
  define_struct_at(pdata, pe_types().get_or_create("IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY"),
                   "__arm64_runtime_function_entry", false);
  if (flag != Flag::UNPACKED) return;
  // A record the format library could not read (outside the image, cut short) has nothing
  // trustworthy to type.
  if (const auto* unwind = entry.unpacked()) define_xdata(view_address(entry.xdata_rva()), *unwind);
}

void RuntimeFunctions::define_xdata(uint64_t xdata, const ZUVO::PE::unwind_aarch64::UnpackedFunction& unwind) {
  TypeBuilder& types = pe_types();
  // Each part is typed only where the view holds all of its bytes: a record pointing outside the
  // image, or one cut short by the end of its section, types no more than is there.
  if (!in_view(xdata, unwind.has_extended_header ? 8 : 4)) return;
  if (unwind.has_extended_header)
    define_struct_at(xdata, types.get_or_create("IMAGE_ARM64_RUNTIME_FUNCTION_EXTENDED_ENTRY"),
                     "__arm64_runtime_function_entry_xdata_extended", false);
  else
    define_struct_at(xdata, types.get_or_create("IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY_XDATA"),
                     "__arm64_runtime_function_entry_xdata", false);
  const uint64_t scopes = unwind.epilog_scopes.size();
  if (unwind.epilog_scopes_offset != 0 && in_view(xdata + unwind.epilog_scopes_offset, scopes * 4))
    define_array_at(xdata + unwind.epilog_scopes_offset, types.u32(), scopes,
                    "__arm64_epilog_scopes", false);
  if (unwind.unwind_code_offset != 0 && in_view(xdata + unwind.unwind_code_offset, unwind.unwind_code.size()))
    define_blob(xdata + unwind.unwind_code_offset, unwind.unwind_code.size(), "__arm64_unwind_code", false);
  if (unwind.exception_handler_offset != 0 && in_view(xdata + unwind.exception_handler_offset, 4))
    define_type_at(xdata + unwind.exception_handler_offset, types.RVA(),
                   "__arm64_runtime_function_exception_handler", false);
}

}  // namespace analysis_plugin::pe::analyzers
