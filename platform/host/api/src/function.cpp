#include <string>

#include "binaryninjaapi.h"
#include "core_strings.h"

namespace BinaryNinja {

using detail::take_string;

namespace {

Ref<Architecture> wrap(BNArchitecture* arch) { return arch ? new Architecture(BNNewArchitectureReference(arch)) : nullptr; }
Ref<Platform> wrap(BNPlatform* platform) { return platform ? new Platform(BNNewPlatformReference(platform)) : nullptr; }

std::vector<TagReference> take_references(BNTagReference* refs, size_t count) {
  std::vector<TagReference> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.emplace_back(refs[i]);
  BNFreeTagReferences(refs, count);
  return out;
}

}  // namespace

BasicBlock::BasicBlock(BNBasicBlock* block) : CoreObject(block) {}
uint64_t BasicBlock::GetStart() const { return BNGetBasicBlockStart(handle_); }
uint64_t BasicBlock::GetEnd() const { return BNGetBasicBlockEnd(handle_); }
uint64_t BasicBlock::GetLength() const { return BNGetBasicBlockLength(handle_); }
Ref<Architecture> BasicBlock::GetArchitecture() const { return wrap(BNGetBasicBlockArchitecture(handle_)); }
Ref<Function> BasicBlock::GetFunction() const {
  BNFunction* f = BNGetBasicBlockFunction(handle_);
  return f ? new Function(f) : nullptr;
}

Function::Function(BNFunction* function) : CoreObject(function) {}

Ref<BinaryView> Function::GetView() const {
  BNBinaryView* view = BNGetFunctionView(handle_);
  return view ? new BinaryView(view) : nullptr;
}
uint64_t Function::GetStart() const { return BNGetFunctionStart(handle_); }
Ref<Platform> Function::GetPlatform() const { return wrap(BNGetFunctionPlatform(handle_)); }
Ref<Architecture> Function::GetArchitecture() const { return wrap(BNGetFunctionArchitecture(handle_)); }
Ref<Symbol> Function::GetSymbol() const {
  BNSymbol* symbol = BNGetFunctionSymbol(handle_);
  return symbol ? new Symbol(symbol) : nullptr;
}
bool Function::WasAutomaticallyDiscovered() const { return BNWasFunctionAutomaticallyDiscovered(handle_); }
void Function::Reanalyze() { BNReanalyzeFunction(handle_); }

std::vector<Ref<BasicBlock>> Function::GetBasicBlocks() const {
  size_t count = 0;
  BNBasicBlock** blocks = BNGetFunctionBasicBlockList(handle_, &count);
  std::vector<Ref<BasicBlock>> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(new BasicBlock(BNNewBasicBlockReference(blocks[i])));
  BNFreeBasicBlockList(blocks, count);
  return out;
}

std::vector<BNAddressRange> Function::GetAddressRanges() const {
  size_t count = 0;
  BNAddressRange* ranges = BNGetFunctionAddressRanges(handle_, &count);
  std::vector<BNAddressRange> out(ranges, ranges + count);
  BNFreeAddressRanges(ranges);
  return out;
}
uint64_t Function::GetLowestAddress() const { return BNGetFunctionLowestAddress(handle_); }
uint64_t Function::GetHighestAddress() const { return BNGetFunctionHighestAddress(handle_); }

Ref<Type> Function::GetType() const {
  BNType* type = BNGetFunctionType(handle_);
  return type ? new Type(type) : nullptr;
}
void Function::SetUserType(Type* type) { BNSetFunctionUserType(handle_, type ? type->GetObject() : nullptr); }
void Function::SetAutoType(Type* type) { BNSetFunctionAutoType(handle_, type ? type->GetObject() : nullptr); }
bool Function::HasUserType() const { return BNFunctionHasUserType(handle_); }

Confidence<Ref<Type>> Function::GetReturnType() const {
  BNTypeWithConfidence t = BNGetFunctionReturnType(handle_);
  return Confidence<Ref<Type>>(t.type ? new Type(t.type) : nullptr, t.confidence);
}

Confidence<Ref<CallingConvention>> Function::GetCallingConvention() const {
  BNCallingConventionWithConfidence cc = BNGetFunctionCallingConvention(handle_);
  return Confidence<Ref<CallingConvention>>(cc.convention ? new CallingConvention(cc.convention) : nullptr,
                                            cc.confidence);
}

Confidence<std::vector<Variable>> Function::GetParameterVariables() const {
  BNParameterVariablesWithConfidence vars = BNGetFunctionParameterVariables(handle_);
  std::vector<Variable> out;
  for (size_t i = 0; i < vars.count; ++i) out.push_back(Variable(vars.vars[i]));
  const uint8_t confidence = vars.confidence;
  BNFreeParameterVariables(&vars);
  return Confidence<std::vector<Variable>>(out, confidence);
}

Confidence<bool> Function::HasVariableArguments() const {
  BNBoolWithConfidence v = BNFunctionHasVariableArguments(handle_);
  return Confidence<bool>(v.value, v.confidence);
}

std::map<int64_t, std::vector<VariableNameAndType>> Function::GetStackLayout() const {
  size_t count = 0;
  BNVariableNameAndType* vars = BNGetStackLayout(handle_, &count);
  std::map<int64_t, std::vector<VariableNameAndType>> out;
  for (size_t i = 0; i < count; ++i) {
    VariableNameAndType v;
    v.var = Variable(vars[i].var);
    v.type = Confidence<Ref<Type>>(vars[i].type ? new Type(BNNewTypeReference(vars[i].type)) : nullptr,
                                   vars[i].typeConfidence);
    v.name = vars[i].name ? vars[i].name : "";
    v.autoDefined = vars[i].autoDefined;
    out[vars[i].var.storage].push_back(std::move(v));
  }
  BNFreeVariableNameAndTypeList(vars, count);
  return out;
}

namespace {
BNTypeWithConfidence core_type(const Confidence<Ref<Type>>& type) {
  return {type.GetValue() ? type.GetValue()->GetObject() : nullptr, type.GetConfidence()};
}
}  // namespace

void Function::CreateUserStackVariable(int64_t offset, const Confidence<Ref<Type>>& type, const std::string& name) {
  BNTypeWithConfidence t = core_type(type);
  BNCreateUserStackVariable(handle_, offset, &t, name.c_str());
}
void Function::CreateAutoStackVariable(int64_t offset, const Confidence<Ref<Type>>& type, const std::string& name) {
  BNTypeWithConfidence t = core_type(type);
  BNCreateAutoStackVariable(handle_, offset, &t, name.c_str());
}
void Function::DeleteUserStackVariable(int64_t offset) { BNDeleteUserStackVariable(handle_, offset); }
void Function::DeleteAutoStackVariable(int64_t offset) { BNDeleteAutoStackVariable(handle_, offset); }

std::string Function::GetComment() const { return take_string(BNGetFunctionComment(handle_)); }
void Function::SetComment(const std::string& comment) { BNSetFunctionComment(handle_, comment.c_str()); }
std::string Function::GetCommentForAddress(uint64_t address) const {
  return take_string(BNGetCommentForAddress(handle_, address));
}
void Function::SetCommentForAddress(uint64_t address, const std::string& comment) {
  BNSetCommentForAddress(handle_, address, comment.c_str());
}
std::vector<uint64_t> Function::GetCommentedAddresses() const {
  size_t count = 0;
  uint64_t* addresses = BNGetCommentedAddresses(handle_, &count);
  std::vector<uint64_t> out(addresses, addresses + count);
  BNFreeAddressList(addresses);
  return out;
}

void Function::AddUserFunctionTag(Ref<Tag> tag) { BNAddUserFunctionTag(handle_, tag ? tag->GetObject() : nullptr); }
void Function::AddAutoFunctionTag(Ref<Tag> tag) { BNAddAutoFunctionTag(handle_, tag ? tag->GetObject() : nullptr); }
void Function::RemoveUserFunctionTag(Ref<Tag> tag) { BNRemoveUserFunctionTag(handle_, tag ? tag->GetObject() : nullptr); }
void Function::AddUserAddressTag(Architecture* arch, uint64_t address, Ref<Tag> tag) {
  BNAddUserAddressTag(handle_, arch ? arch->GetObject() : nullptr, address, tag ? tag->GetObject() : nullptr);
}
void Function::AddAutoAddressTag(Architecture* arch, uint64_t address, Ref<Tag> tag) {
  BNAddAutoAddressTag(handle_, arch ? arch->GetObject() : nullptr, address, tag ? tag->GetObject() : nullptr);
}
std::vector<Ref<Tag>> Function::GetFunctionTags() const {
  size_t count = 0;
  BNTag** tags = BNGetFunctionTags(handle_, &count);
  std::vector<Ref<Tag>> out;
  for (size_t i = 0; i < count; ++i) out.push_back(new Tag(BNNewTagReference(tags[i])));
  BNFreeTagList(tags, count);
  return out;
}
std::vector<TagReference> Function::GetAllTagReferences() const {
  size_t count = 0;
  BNTagReference* refs = BNGetFunctionAllTagReferences(handle_, &count);
  return take_references(refs, count);
}
std::vector<TagReference> Function::GetTagReferencesOfType(Ref<TagType> tag_type) const {
  size_t count = 0;
  BNTagReference* refs = BNGetFunctionTagReferencesOfType(handle_, tag_type ? tag_type->GetObject() : nullptr, &count);
  return take_references(refs, count);
}

// --- BinaryView: functions and analysis ----------------------------------------------------------

std::vector<Ref<Function>> BinaryView::GetAnalysisFunctionList() {
  size_t count = 0;
  BNFunction** list = BNGetAnalysisFunctionList(handle_, &count);
  std::vector<Ref<Function>> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(new Function(BNNewFunctionReference(list[i])));
  BNFreeFunctionList(list, count);
  return out;
}

Ref<Function> BinaryView::GetAnalysisFunction(Ref<Platform> platform, uint64_t address) {
  BNFunction* f = BNGetAnalysisFunction(handle_, platform ? platform->GetObject() : nullptr, address);
  return f ? new Function(f) : nullptr;
}

Ref<Function> BinaryView::CreateUserFunction(Ref<Platform> platform, uint64_t address) {
  BNFunction* f = BNCreateUserFunction(handle_, platform ? platform->GetObject() : nullptr, address);
  return f ? new Function(f) : nullptr;
}

void BinaryView::UpdateAnalysisAndWait() { BNUpdateAnalysisAndWait(handle_); }

}  // namespace BinaryNinja
