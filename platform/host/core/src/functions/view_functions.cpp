#include "functions/view_functions.h"

#include <algorithm>

namespace bncore {

ViewFunctions::~ViewFunctions() {
  for (auto& [start, f] : functions) f->view = nullptr;
}

BNFunction* ViewFunctions::find(uint64_t start, const BNPlatform* platform) const {
  auto [first, last] = functions.equal_range(start);
  for (auto it = first; it != last; ++it)
    if (!platform || it->second->platform == platform) return it->second.get();
  return nullptr;
}

void ViewFunctions::add(Rc<BNFunction> function) {
  const uint64_t start = function->start;
  functions.emplace(start, std::move(function));
}

bool ViewFunctions::remove(const BNFunction* function) {
  if (!function) return false;
  auto [first, last] = functions.equal_range(function->start);
  for (auto it = first; it != last; ++it) {
    if (it->second.get() == function) {
      it->second->view = nullptr;
      functions.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<BNFunction*> ViewFunctions::pending() const {
  std::vector<BNFunction*> out;
  for (const auto& [start, f] : functions)
    if (!f->analysed) out.push_back(f.get());
  return out;
}

std::vector<BlockRange> merged_ranges(const std::vector<BlockRange>& blocks) {
  std::vector<BlockRange> sorted = blocks;
  std::sort(sorted.begin(), sorted.end(),
            [](const BlockRange& a, const BlockRange& b) { return a.start < b.start; });
  std::vector<BlockRange> out;
  for (const auto& b : sorted) {
    if (!out.empty() && b.start <= out.back().end)
      out.back().end = std::max(out.back().end, b.end);
    else
      out.push_back(b);
  }
  return out;
}

}  // namespace bncore
