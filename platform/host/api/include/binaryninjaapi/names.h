#pragma once
// Names made of components: qualified type names ("::") and symbol name spaces (":").
#include <string>
#include <vector>

#include "binaryninjacore.h"

namespace BinaryNinja {

class NameList {
public:
  using const_iterator = std::vector<std::string>::const_iterator;

  explicit NameList(const std::string& join);
  NameList(const std::string& join, const std::string& name);
  NameList(const std::string& join, const std::vector<std::string>& components);
  NameList(const BNQualifiedName* name);
  NameList(const NameList&) = default;
  NameList& operator=(const NameList&) = default;
  virtual ~NameList() = default;

  virtual bool operator==(const NameList& other) const;
  virtual bool operator!=(const NameList& other) const;
  virtual bool operator<(const NameList& other) const;
  virtual bool operator>(const NameList& other) const;

  // The components joined; with backtick escaping, a component that is not a plain identifier
  // is written between backticks.
  virtual std::string GetString(BNTokenEscapingType escaping = NoTokenEscapingType) const;
  virtual std::string GetJoinString() const;
  virtual size_t size() const;
  virtual size_t StringSize() const;
  virtual bool IsEmpty() const;
  virtual const_iterator begin() const;
  virtual const_iterator end() const;
  virtual std::string& operator[](size_t i);
  virtual const std::string& operator[](size_t i) const;
  virtual void push_back(const std::string& component);
  virtual void insert(const_iterator at, const std::string& component);
  virtual void clear();
  virtual const std::vector<std::string>& GetComponents() const;

  // A C copy with heap strings (release with BNFreeQualifiedName).
  BNQualifiedName GetAPIObject() const;

protected:
  std::vector<std::string> components_;
  std::string join_;
};

class QualifiedName : public NameList {
public:
  QualifiedName();
  QualifiedName(const std::string& name);
  QualifiedName(const char* name);
  QualifiedName(const std::vector<std::string>& components);
  QualifiedName(const BNQualifiedName* name);
  QualifiedName(const NameList& name) : NameList(name) {}

  // Takes over a C name the core handed out, releasing its strings.
  static QualifiedName FromAPIObject(BNQualifiedName* name);
};

class NameSpace : public NameList {
public:
  NameSpace();
  NameSpace(const std::string& name);
  NameSpace(const std::vector<std::string>& components);
  NameSpace(const BNQualifiedName* name);
};

}  // namespace BinaryNinja
