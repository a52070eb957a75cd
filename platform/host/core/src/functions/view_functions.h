#pragma once
// The functions of a view, by start address.
#include <cstdint>
#include <map>
#include <vector>

#include "base/object.h"
#include "functions/function.h"

namespace bncore {

struct ViewFunctions {
  ViewFunctions() = default;
  ViewFunctions(const ViewFunctions&) = delete;
  ViewFunctions& operator=(const ViewFunctions&) = delete;
  // Detaches the functions still referenced by callers from the dying view.
  ~ViewFunctions();

  // Ordered by start address, then by creation.
  std::multimap<uint64_t, Rc<BNFunction>> functions;

  BNFunction* find(uint64_t start, const BNPlatform* platform) const;
  bool has_start(uint64_t start) const { return functions.contains(start); }
  void add(Rc<BNFunction> function);
  // False when the function is not one of the view's.
  bool remove(const BNFunction* function);
  std::vector<BNFunction*> pending() const;
};

}  // namespace bncore
