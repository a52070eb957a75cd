#pragma once
// Tag types and tags: the core objects behind BNTagType and BNTag handles, and the data tags a
// view keeps by address.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/object.h"
#include "binaryninjacore/base.h"

struct BNTagType : bncore::Object {
  std::string id;
  std::string name;
  std::string icon;
  bool visible = true;
  BNBinaryView* view = nullptr;  // the view it was created for (not counted)
};

struct BNTag : bncore::Object {
  bncore::Rc<BNTagType> type;
  std::string id;
  std::string data;
};

namespace bncore {

// A fresh random id ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string new_tag_id();

// Tag types registered with a view and the tags attached to its addresses.
struct ViewTags {
  struct DataTag {
    Rc<BNTag> tag;
    bool user = false;
  };
  std::vector<Rc<BNTagType>> types;               // registration order
  std::map<uint64_t, std::vector<DataTag>> data;  // by address, order of addition

  void add_type(Rc<BNTagType> type);
  void remove_type(const BNTagType* type);
  Rc<BNTagType> type_by_name(const std::string& name) const;
  Rc<BNTagType> type_by_id(const std::string& id) const;
  void add_data_tag(uint64_t address, Rc<BNTag> tag, bool user);
  void remove_data_tag(uint64_t address, const BNTag* tag, bool user);
};

}  // namespace bncore
