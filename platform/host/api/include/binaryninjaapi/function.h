#pragma once
// Functions of a view and their basic blocks.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "binaryninjacore.h"
#include "binaryninjaapi/confidence.h"
#include "binaryninjaapi/refcount.h"
#include "binaryninjaapi/tags.h"

namespace BinaryNinja {

class Architecture;
class Platform;
class CallingConvention;
class Symbol;
class Tag;
class TagType;
class BinaryView;
class Function;

class BasicBlock : public CoreObject<BNBasicBlock, BNNewBasicBlockReference, BNFreeBasicBlock> {
public:
  explicit BasicBlock(BNBasicBlock* block);
  uint64_t GetStart() const;
  uint64_t GetEnd() const;  // first address after the block
  uint64_t GetLength() const;
  Ref<Architecture> GetArchitecture() const;
  Ref<Function> GetFunction() const;
};

class Function : public CoreObject<BNFunction, BNNewFunctionReference, BNFreeFunction> {
public:
  explicit Function(BNFunction* function);

  Ref<BinaryView> GetView() const;
  uint64_t GetStart() const;
  Ref<Platform> GetPlatform() const;
  Ref<Architecture> GetArchitecture() const;
  // The view's function symbol at the start, or an auto symbol named "sub_<hex>".
  Ref<Symbol> GetSymbol() const;
  bool WasAutomaticallyDiscovered() const;
  void Reanalyze();

  std::vector<Ref<BasicBlock>> GetBasicBlocks() const;
  std::vector<BNAddressRange> GetAddressRanges() const;
  uint64_t GetLowestAddress() const;
  uint64_t GetHighestAddress() const;

  // --- comments ------------------------------------------------------------------------------
  std::string GetComment() const;
  void SetComment(const std::string& comment);
  std::string GetCommentForAddress(uint64_t address) const;
  void SetCommentForAddress(uint64_t address, const std::string& comment);
  std::vector<uint64_t> GetCommentedAddresses() const;

  // --- tags ----------------------------------------------------------------------------------
  void AddUserFunctionTag(Tag* tag);
  void AddAutoFunctionTag(Tag* tag);
  void RemoveUserFunctionTag(Tag* tag);
  void AddUserAddressTag(Architecture* arch, uint64_t address, Tag* tag);
  void AddAutoAddressTag(Architecture* arch, uint64_t address, Tag* tag);
  std::vector<Ref<Tag>> GetFunctionTags() const;
  std::vector<TagReference> GetAllTagReferences() const;
  // Tags of that type on the function itself and at addresses inside it.
  std::vector<TagReference> GetTagReferencesOfType(Ref<TagType> tag_type) const;
};

}  // namespace BinaryNinja
