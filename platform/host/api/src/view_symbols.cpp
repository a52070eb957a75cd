// BinaryView: symbols, comments, relocations and tags.
#include "binaryninjaapi/binaryview.h"
#include "binaryninjaapi/loader.h"
#include "binaryninjaapi/symbols.h"
#include "binaryninjaapi/tags.h"
#include "borrowed_name.h"
#include "core_strings.h"

namespace BinaryNinja {

using detail::take_string;

namespace {
std::vector<Ref<Symbol>> take_symbols(BNSymbol** list, size_t count) {
  std::vector<Ref<Symbol>> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(new Symbol(BNNewSymbolReference(list[i])));
  BNFreeSymbolList(list, count);
  return out;
}
}  // namespace

Ref<Symbol> BinaryView::GetSymbolByAddress(uint64_t address, const NameSpace& name_space) {
  const detail::BorrowedName ns(name_space);
  BNSymbol* sym = BNGetSymbolByAddress(handle_, address, ns.get());
  return sym ? new Symbol(sym) : nullptr;
}

Ref<Symbol> BinaryView::GetSymbolByRawName(const std::string& name, const NameSpace& name_space) {
  const detail::BorrowedName ns(name_space);
  BNSymbol* sym = BNGetSymbolByRawName(handle_, name.c_str(), ns.get());
  return sym ? new Symbol(sym) : nullptr;
}

std::vector<Ref<Symbol>> BinaryView::GetSymbols() {
  size_t count = 0;
  BNSymbol** list = BNGetSymbols(handle_, &count, nullptr);
  return take_symbols(list, count);
}

std::vector<Ref<Symbol>> BinaryView::GetSymbolsByRawName(const std::string& name) {
  size_t count = 0;
  BNSymbol** list = BNGetSymbolsByRawName(handle_, name.c_str(), &count, nullptr);
  return take_symbols(list, count);
}

void BinaryView::DefineAutoSymbol(Ref<Symbol> symbol) {
  if (symbol) BNDefineAutoSymbol(handle_, symbol->GetObject());
}
void BinaryView::DefineUserSymbol(Ref<Symbol> symbol) {
  if (symbol) BNDefineUserSymbol(handle_, symbol->GetObject());
}
void BinaryView::UndefineAutoSymbol(Ref<Symbol> symbol) {
  if (symbol) BNUndefineAutoSymbol(handle_, symbol->GetObject());
}
void BinaryView::UndefineUserSymbol(Ref<Symbol> symbol) {
  if (symbol) BNUndefineUserSymbol(handle_, symbol->GetObject());
}

std::string BinaryView::GetCommentForAddress(uint64_t address) const {
  return take_string(BNGetGlobalCommentForAddress(handle_, address));
}
void BinaryView::SetCommentForAddress(uint64_t address, const std::string& comment) {
  BNSetGlobalCommentForAddress(handle_, address, comment.c_str());
}
std::vector<uint64_t> BinaryView::GetCommentedAddresses() const {
  size_t count = 0;
  uint64_t* list = BNGetGlobalCommentedAddresses(handle_, &count);
  std::vector<uint64_t> out(list, list + (list ? count : 0));
  BNFreeGlobalCommentedAddresses(list);
  return out;
}

std::vector<Relocation> BinaryView::GetRelocationsAt(uint64_t address) const {
  size_t count = 0;
  BNRelocationInfo* list = BNGetRelocationsAt(handle_, address, &count);
  std::vector<Relocation> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto& r = list[i];
    out.push_back({r.address, r.size, r.type, r.symbolName ? r.symbolName : "", r.target, r.addend});
  }
  BNFreeRelocationList(list, count);
  return out;
}

void BinaryView::DefineRelocation(const Relocation& relocation) {
  BNRelocationInfo info{relocation.address, relocation.size, relocation.type,
                        const_cast<char*>(relocation.symbolName.c_str()), relocation.target, relocation.addend};
  BNDefineRelocation(handle_, &info);
}

Ref<TagType> BinaryView::GetTagType(const std::string& name) {
  BNTagType* type = BNGetTagType(handle_, name.c_str());
  return type ? new TagType(type) : nullptr;
}
void BinaryView::AddTagType(Ref<TagType> tag_type) {
  if (tag_type) BNAddTagType(handle_, tag_type->GetObject());
}
std::vector<Ref<TagType>> BinaryView::GetTagTypes() {
  size_t count = 0;
  BNTagType** list = BNGetTagTypes(handle_, &count);
  std::vector<Ref<TagType>> out;
  for (size_t i = 0; i < count; ++i) out.push_back(new TagType(BNNewTagTypeReference(list[i])));
  BNFreeTagTypeList(list, count);
  return out;
}
void BinaryView::AddAutoDataTag(uint64_t address, Ref<Tag> tag) {
  if (tag) BNAddAutoDataTag(handle_, address, tag->GetObject());
}
void BinaryView::AddUserDataTag(uint64_t address, Ref<Tag> tag) {
  if (tag) BNAddUserDataTag(handle_, address, tag->GetObject());
}
void BinaryView::RemoveUserDataTag(uint64_t address, Ref<Tag> tag) {
  if (tag) BNRemoveUserDataTag(handle_, address, tag->GetObject());
}
std::vector<Ref<Tag>> BinaryView::GetDataTags(uint64_t address) {
  size_t count = 0;
  BNTag** list = BNGetDataTags(handle_, address, &count);
  std::vector<Ref<Tag>> out;
  for (size_t i = 0; i < count; ++i) out.push_back(new Tag(BNNewTagReference(list[i])));
  BNFreeTagList(list, count);
  return out;
}
std::vector<TagReference> BinaryView::GetDataTagReferences() {
  size_t count = 0;
  BNTagReference* refs = BNGetDataTagReferences(handle_, &count);
  std::vector<TagReference> out;
  for (size_t i = 0; i < count; ++i) out.emplace_back(refs[i]);
  BNFreeTagReferences(refs, count);
  return out;
}
}  // namespace BinaryNinja
