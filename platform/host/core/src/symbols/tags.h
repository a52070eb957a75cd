#pragma once
// Tag types and tags: the core objects behind BNTagType and BNTag handles.
#include <string>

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
