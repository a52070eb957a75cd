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
#include "binaryninjaapi/types.h"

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

// A variable of a function's stack layout.
struct VariableNameAndType {
  Variable var;
  Confidence<Ref<Type>> type;
  std::string name;
  bool autoDefined = false;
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

  // --- type --------------------------------------------------------------------------------
  // The user type when one is set, else the auto type, else void () with the platform's default
  // calling convention at confidence 0.
  Ref<Type> GetType() const;
  void SetUserType(Type* type);
  void SetAutoType(Type* type);
  bool HasUserType() const;
  Confidence<Ref<Type>> GetReturnType() const;
  Confidence<Ref<CallingConvention>> GetCallingConvention() const;
  // Where the parameters live (their locations in the function type).
  Confidence<std::vector<Variable>> GetParameterVariables() const;
  Confidence<bool> HasVariableArguments() const;

  // --- stack layout --------------------------------------------------------------------------
  // Signed frame offset -> variables there (the user one first).
  std::map<int64_t, std::vector<VariableNameAndType>> GetStackLayout() const;
  void CreateUserStackVariable(int64_t offset, const Confidence<Ref<Type>>& type, const std::string& name);
  void CreateAutoStackVariable(int64_t offset, const Confidence<Ref<Type>>& type, const std::string& name);
  void DeleteUserStackVariable(int64_t offset);
  void DeleteAutoStackVariable(int64_t offset);

  // --- comments ------------------------------------------------------------------------------
  std::string GetComment() const;
  void SetComment(const std::string& comment);
  std::string GetCommentForAddress(uint64_t address) const;
  void SetCommentForAddress(uint64_t address, const std::string& comment);
  std::vector<uint64_t> GetCommentedAddresses() const;

  // --- tags ----------------------------------------------------------------------------------
  void AddUserFunctionTag(Ref<Tag> tag);
  void AddAutoFunctionTag(Ref<Tag> tag);
  void RemoveUserFunctionTag(Ref<Tag> tag);
  void AddUserAddressTag(Architecture* arch, uint64_t address, Ref<Tag> tag);
  void AddAutoAddressTag(Architecture* arch, uint64_t address, Ref<Tag> tag);
  std::vector<Ref<Tag>> GetFunctionTags() const;
  std::vector<TagReference> GetAllTagReferences() const;
  // Tags of that type on the function itself and at addresses inside it.
  std::vector<TagReference> GetTagReferencesOfType(Ref<TagType> tag_type) const;
};

}  // namespace BinaryNinja
