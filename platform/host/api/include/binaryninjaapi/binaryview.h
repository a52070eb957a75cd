#pragma once
// Files and views. The view's operations are grouped by the part of the core they reach.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "binaryninjacore.h"
#include "binaryninjaapi/confidence.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class Architecture;
class Platform;
class Type;
class NamedTypeReference;
class Symbol;
class NameSpace;
class QualifiedName;
struct QualifiedNameAndType;
class Function;
class TypeLibrary;
class TagType;
class Tag;
struct TagReference;
class SaveSettings;
class BinaryView;
struct DataVariable;
struct Relocation;

class FileMetadata : public CoreObject<BNFileMetadata, BNNewFileReference, BNFreeFileMetadata> {
public:
  FileMetadata();
  explicit FileMetadata(BNFileMetadata* file);

  std::string GetFilename() const;
  void SetFilename(const std::string& name);
  std::string GetOriginalFilename() const;
  void SetOriginalFilename(const std::string& name);
  void Close();
  // The view the file holds, or null.
  Ref<BinaryView> GetViewOfType(const std::string& type_name = "") const;
};

class BinaryView : public CoreObject<BNBinaryView, BNNewViewReference, BNFreeBinaryView> {
public:
  explicit BinaryView(BNBinaryView* view);

  // --- file, memory and layout ---------------------------------------------------------------
  Ref<FileMetadata> GetFile() const;
  std::string GetTypeName() const;
  size_t Read(void* dest, uint64_t offset, size_t len);
  std::vector<uint8_t> ReadBuffer(uint64_t offset, size_t len);
  size_t Write(uint64_t offset, const void* data, size_t len);
  bool IsValidOffset(uint64_t offset) const;
  uint64_t GetStart() const;
  uint64_t GetEnd() const;
  uint64_t GetLength() const;
  uint64_t GetImageBase() const;
  uint64_t GetEntryPoint() const;
  size_t GetAddressSize() const;
  Ref<Architecture> GetDefaultArchitecture() const;
  Ref<Platform> GetDefaultPlatform() const;
  // The bytes the view was made from (for a database, the original file's bytes it holds).
  uint64_t GetOriginalFileLength() const;
  size_t ReadOriginalFile(void* dest, uint64_t offset, size_t len) const;

  // --- types ---------------------------------------------------------------------------------
  // Defines `type` under `name` with the given id; returns the name it was registered under.
  QualifiedName DefineType(const std::string& id, const QualifiedName& default_name, Ref<Type> type);
  void DefineUserType(const QualifiedName& name, Ref<Type> type);
  void UndefineType(const std::string& id);
  Ref<Type> GetTypeByName(const QualifiedName& name);
  Ref<Type> GetTypeById(const std::string& id);
  std::map<QualifiedName, Ref<Type>> GetTypes();
  void UndefineUserType(const QualifiedName& name);
  // The type a reference names: by its id first, then by its name.
  Ref<Type> GetTypeByRef(Ref<NamedTypeReference> ref);
  // The id of the type defined under `name`; empty when none.
  std::string GetTypeId(const QualifiedName& name);
  QualifiedName GetTypeNameById(const std::string& id);
  bool IsTypeAutoDefined(const QualifiedName& name);
  bool ParseTypeString(const std::string& text, QualifiedNameAndType& result, std::string& errors,
                       const std::set<QualifiedName>& type_names_allowed_redefinition = {},
                       bool import_dependencies = true);

  // --- symbols, data variables, comments, relocations ------------------------------------------
  Ref<Symbol> GetSymbolByAddress(uint64_t address, const NameSpace& name_space);
  Ref<Symbol> GetSymbolByRawName(const std::string& name, const NameSpace& name_space);
  std::vector<Ref<Symbol>> GetSymbols();
  void DefineAutoSymbol(Ref<Symbol> symbol);
  void DefineUserSymbol(Ref<Symbol> symbol);
  void UndefineAutoSymbol(Ref<Symbol> symbol);
  void UndefineUserSymbol(Ref<Symbol> symbol);
  std::vector<Ref<Symbol>> GetSymbolsByRawName(const std::string& name);
  bool GetDataVariableAtAddress(uint64_t address, DataVariable& result);
  std::map<uint64_t, DataVariable> GetDataVariables();
  void DefineDataVariable(uint64_t address, const Confidence<Ref<Type>>& type);
  void DefineUserDataVariable(uint64_t address, const Confidence<Ref<Type>>& type);
  void UndefineDataVariable(uint64_t address, bool blacklist = true);
  void UndefineUserDataVariable(uint64_t address);
  // Defines the auto symbol and an auto data variable of `type` at its address.
  Ref<Symbol> DefineAutoSymbolAndVariableOrFunction(Ref<Platform> platform, Ref<Symbol> symbol,
                                                    const Confidence<Ref<Type>>& type);
  std::string GetCommentForAddress(uint64_t address) const;
  void SetCommentForAddress(uint64_t address, const std::string& comment);
  std::vector<uint64_t> GetCommentedAddresses() const;
  std::vector<Relocation> GetRelocationsAt(uint64_t address) const;
  // Records a relocation applied to the view's bytes (saved with the view); the bytes are not touched.
  void DefineRelocation(const Relocation& relocation);

  // --- tags ------------------------------------------------------------------------------------
  Ref<TagType> GetTagType(const std::string& name);
  void AddTagType(Ref<TagType> tag_type);
  std::vector<Ref<TagType>> GetTagTypes();
  void AddAutoDataTag(uint64_t address, Ref<Tag> tag);
  void AddUserDataTag(uint64_t address, Ref<Tag> tag);
  void RemoveUserDataTag(uint64_t address, Ref<Tag> tag);
  std::vector<Ref<Tag>> GetDataTags(uint64_t address);
  std::vector<TagReference> GetDataTagReferences();

  // --- functions and analysis ----------------------------------------------------------------
  std::vector<Ref<Function>> GetAnalysisFunctionList();
  Ref<Function> GetAnalysisFunction(Ref<Platform> platform, uint64_t address);
  Ref<Function> CreateUserFunction(Ref<Platform> platform, uint64_t address);
  void UpdateAnalysisAndWait();

  // --- type libraries ------------------------------------------------------------------------
  void AddTypeLibrary(Ref<TypeLibrary> library);
  Ref<TypeLibrary> GetTypeLibrary(const std::string& name) const;
  std::vector<Ref<TypeLibrary>> GetTypeLibraries() const;

  // --- databases -----------------------------------------------------------------------------
  bool CreateDatabase(const std::string& path, Ref<SaveSettings> settings);
};

}  // namespace BinaryNinja
