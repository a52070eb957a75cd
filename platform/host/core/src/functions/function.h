#pragma once
// A function of a view: the core object behind BNFunction handles.
#include <cstdint>

#include "base/object.h"
#include "binaryninjacore/base.h"

struct BNFunction : bncore::Object {
  BNBinaryView* view = nullptr;  // the view outlives its functions' use through the view's lock
  BNPlatform* platform = nullptr;
  uint64_t start = 0;
};
