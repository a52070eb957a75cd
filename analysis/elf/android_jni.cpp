/*
 * Adds Android JNI types to the view. run attaches the JNI type library and finds or creates the
 * JNI tag type, then walks every analysis function that has a symbol. A function whose raw name is
 * JNI_OnLoad receives the fixed prototype. A function carrying a tag of that type has its first
 * two parameters merged with env and thiz, and process and should_change decide which names and
 * types give way. The pass adds no tags itself, so only functions already tagged are changed.
 */
#include "analysis/elf/android_jni.h"

#include <optional>
#include <string>
#include <vector>

#include "binaryninja/find_typelib.hpp"
#include "analysis/log.h"

namespace analysis_plugin::elf::analyzers {

namespace {

using BinaryNinja::FunctionParameter;
using BinaryNinja::Ref;
using BinaryNinja::Type;

// The path is relative; find_typelib resolves it, and a miss is logged, after which the pass
// continues without the library.
const char* const ANDROID_JNI_TL = "aarch64/android-jni.bntl";
constexpr char kTagTypeName[] = "ZUVO - Android JNI Function";
constexpr char kLoadHook[] = "JNI_OnLoad";
constexpr char kLoadHookPrototype[] = "jint JNI_OnLoad(JavaVM* vm, void* reserved)";

// Merges `replacement` into `existing`: generated names ("arg...") and unsure or non-JNI types
// give way.
void process(FunctionParameter& existing, const FunctionParameter& replacement) {
  // Only the first three characters are compared, so "arg1" and "argc" are both treated as
  // generated and renamed.
  if (existing.name.compare(0, 3, "arg") == 0) existing.name = replacement.name;
  // A type is kept only when it is non-null, at full confidence and not replaceable, so a guessed
  // type always yields to the JNI one.
  const bool keep_type = existing.type.GetConfidence() == BinaryNinja::BN_FULL_CONFIDENCE && existing.type.GetValue() &&
                         !should_change(existing.type.GetValue());
  if (!keep_type) existing.type = replacement.type;
}

// The parameter `name` typed from the declaration `text`, or empty after logging `what` failed.
std::optional<FunctionParameter> parse_parameter(BinaryNinja::BinaryView& view, const std::string& text,
                                                 const std::string& name, const char* failure) {
  BinaryNinja::QualifiedNameAndType parsed;
  std::string errors;
  if (!view.ParseTypeString(text, parsed, errors, {}, true)) {
    // The failure text arrives at run time, so its format string is checked at run time rather
    // than at compile time.
    log().error(fmt::runtime(failure), errors);
    return std::nullopt;
  }
  const uint8_t confidence = parsed.type ? BinaryNinja::BN_FULL_CONFIDENCE : 0;
  return FunctionParameter(name, BinaryNinja::Confidence<Ref<Type>>(parsed.type, confidence));
}

void attach_type_library(BNBinaryView* view) {
  const auto path = binaryninja::find_typelib(ANDROID_JNI_TL);
  if (!path) {
    log().error("Can't find typelib: {}", ANDROID_JNI_TL);
    return;
  }
  BNTypeLibrary* loaded = BNLoadTypeLibraryFromFile(path->c_str());
  if (loaded == nullptr) {
    log().error("Can't load typelibrary: {}", *path);
    return;
  }
  Ref<BinaryNinja::TypeLibrary> library = new BinaryNinja::TypeLibrary(loaded);
  const std::string name = library->GetName();
  // When a library of the same name is already attached, nothing is added: the lookup handle is
  // released and the newly loaded library is dropped with its Ref.
  if (BNTypeLibrary* existing = BNGetBinaryViewTypeLibrary(view, name.c_str())) {
    BNFreeTypeLibrary(existing);
    return;
  }
  log().info("Adding typelib: {}", name);
  BNAddBinaryViewTypeLibrary(view, library->GetObject());
}

Ref<BinaryNinja::TagType> jni_tag_type(BNBinaryView* view) {
  if (BNTagType* existing = BNGetTagType(view, kTagTypeName)) return new BinaryNinja::TagType(existing);
  Ref<BinaryNinja::TagType> created = new BinaryNinja::TagType(BNCreateTagType(view));
  BNTagTypeSetName(created->GetObject(), kTagTypeName);
  BNTagTypeSetVisible(created->GetObject(), true);
  BNAddTagType(view, created->GetObject());
  return created;
}

bool has_function_type(BNFunction* function) {
  BNType* type = BNGetFunctionType(function);
  if (type == nullptr) return false;
  const bool is_function = BNGetTypeClass(type) == FunctionTypeClass;
  BNFreeType(type);
  return is_function;
}

void process_load_hook(BinaryNinja::BinaryView& view, BinaryNinja::Function& function, uint64_t address) {
  log().debug("Processing JNI_OnLoad: 0x{:010x}", address);
  if (!has_function_type(function.GetObject())) {
    log().error("Expecting a function type");
    return;
  }
  BinaryNinja::QualifiedNameAndType parsed;
  std::string errors;
  if (!view.ParseTypeString(kLoadHookPrototype, parsed, errors, {}, true)) {
    log().error("Can't parse JNI_OnLoad prototype: {}", errors);
    return;
  }
  // The hook's existing type is replaced wholesale, whereas a native method's parameters are
  // merged.
  BNSetFunctionUserType(function.GetObject(), parsed.type->GetObject());
}

void process_native_method(BinaryNinja::BinaryView& view, BinaryNinja::Function& function,
                           const std::string& name, uint64_t address) {
  log().debug("Processing JNI Function - {}: 0x{:010x}", name, address);
  BNType* raw_type = BNGetFunctionType(function.GetObject());
  if (raw_type == nullptr || BNGetTypeClass(raw_type) != FunctionTypeClass) {
    if (raw_type) BNFreeType(raw_type);
    log().error("Expecting a function type");
    return;
  }
  Ref<Type> type = new Type(raw_type);
  auto env = parse_parameter(view, "JNIEnv* env", "env", "Can't parse JNIEnv: {}");
  if (!env) return;
  auto thiz = parse_parameter(view, "jobject thiz", "thiz", "Can't parse jobject: {}");
  if (!thiz) return;

  std::vector<FunctionParameter> parameters = type->GetParameters();
  // A function with fewer than two parameters is padded with default-constructed ones before the
  // merge.
  if (parameters.size() < 2) parameters.resize(2);
  process(parameters[0], *env);
  process(parameters[1], *thiz);

  BinaryNinja::ReturnValue returns(function.GetReturnType());
  // The return type and calling convention are kept from the function, while the variadic flag and
  // stack adjustment are given zero confidence.
  Ref<Type> merged = Type::FunctionType(returns, function.GetCallingConvention(), parameters,
                                        BinaryNinja::Confidence<bool>(false, 0),
                                        BinaryNinja::Confidence<int64_t>(0, 0));
  BNSetFunctionUserType(function.GetObject(), merged->GetObject());
}

}  // namespace

bool should_change(const Ref<Type>& type) {
  const std::string text = type->GetString(nullptr, NoTokenEscapingType);
  if (text == "jclass" || text == "JNIEnv" || text == "jobject") return false;
  if (BNGetTypeClass(type->GetObject()) != PointerTypeClass) return true;
  BNTypeWithConfidence child = BNGetChildType(type->GetObject());
  if (child.type == nullptr) return true;
  Ref<Type> target = new Type(child.type);
  // A pointer whose target is guessed may change, and a confident one is followed. Example:
  // JNIEnv* leads to JNIEnv and so false, while a confident int* leads to int and so true.
  if (child.confidence < BinaryNinja::BN_FULL_CONFIDENCE) return true;
  return should_change(target);
}

AndroidJNI::~AndroidJNI() = default;

void AndroidJNI::run() {
  BNBinaryView* view = bv_->GetObject();
  attach_type_library(view);
  Ref<BinaryNinja::TagType> tag_type = jni_tag_type(view);

  for (const Ref<BinaryNinja::Function>& function : bv_->GetAnalysisFunctionList()) {
    BNSymbol* raw_symbol = BNGetFunctionSymbol(function->GetObject());
    if (raw_symbol == nullptr) continue;
    Ref<BinaryNinja::Symbol> symbol = new BinaryNinja::Symbol(raw_symbol);
    const uint64_t address = BNGetSymbolAddress(symbol->GetObject());
    // This check does not exclude the tag check below, so a tagged JNI_OnLoad goes through both.
    if (symbol->GetRawName() == kLoadHook) process_load_hook(*bv_, *function, address);
    if (function->GetTagReferencesOfType(tag_type).empty()) continue;
    process_native_method(*bv_, *function, symbol->GetFullName(), address);
  }
}

}  // namespace analysis_plugin::elf::analyzers
