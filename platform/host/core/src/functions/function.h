#pragma once
// A function of a view: the core object behind BNFunction handles. Its state is guarded by the
// view's lock; a function whose view is gone keeps its data but can no longer be analysed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/object.h"
#include "binaryninjacore/base.h"
#include "functions/basic_blocks.h"
#include "symbols/tags.h"
#include "types/type.h"

namespace bncore {

// A tag on a function, or at an address inside it.
struct FunctionTag {
  Rc<BNTag> tag;
  bool user = false;
  bool at_address = false;
  BNArchitecture* arch = nullptr;
  uint64_t address = 0;
};

// A variable of the function's stack frame, at a signed offset.
struct StackVariable {
  std::string name;
  Rc<BNType> type;  // may be null
  uint8_t confidence = 0;
};

}  // namespace bncore

struct BNFunction : bncore::Object {
  BNBinaryView* view = nullptr;   // not counted: the view owns its functions and detaches them
  BNPlatform* platform = nullptr;  // platforms and architectures live as long as the core
  BNArchitecture* arch = nullptr;
  uint64_t start = 0;
  bool user = false;               // created by the user rather than by the analysis

  // Analysis results; `analysed` is false until the blocks reflect the current code.
  bool analysed = false;
  std::vector<bncore::BlockRange> blocks;

  std::string comment;
  std::map<uint64_t, std::string> address_comments;
  std::vector<bncore::FunctionTag> tags;  // in the order they were added

  bncore::Rc<BNType> user_type;  // set by the user; wins over the auto type
  bncore::Rc<BNType> auto_type;  // set by the analysis
  std::map<int64_t, bncore::StackVariable> user_stack;
  std::map<int64_t, bncore::StackVariable> auto_stack;
};

struct BNBasicBlock : bncore::Object {
  bncore::Rc<BNFunction> function;
  BNArchitecture* arch = nullptr;
  uint64_t start = 0;
  uint64_t end = 0;
};

namespace bncore {

// The blocks merged into ascending, non-overlapping address ranges.
std::vector<BlockRange> merged_ranges(const std::vector<BlockRange>& blocks);

}  // namespace bncore
