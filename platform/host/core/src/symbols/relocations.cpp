#include "symbols/relocations.h"

#include <cstdlib>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/loader.h"
#include "symbols/view_symbols.h"
#include "view/view.h"

namespace bncore {

void RelocationTable::add(RelocationRecord record) {
  const uint64_t at = record.address;
  records_.emplace(at, std::move(record));
}

std::vector<RelocationRecord> RelocationTable::at(uint64_t address) const {
  std::vector<RelocationRecord> out;
  auto [first, last] = records_.equal_range(address);
  for (auto it = first; it != last; ++it) out.push_back(it->second);
  return out;
}

namespace {
template <class Records>  // a vector of records, or the table's own list
BNRelocationInfo* to_c_list(const Records& records, size_t* count) {
  const size_t size = records.size();
  auto* out = static_cast<BNRelocationInfo*>(std::calloc(size + 1, sizeof(BNRelocationInfo)));
  if (!out) throw std::bad_alloc();
  size_t i = 0;
  for (const RelocationRecord& r : records) {
    out[i].address = r.address;
    out[i].size = r.size;
    out[i].type = r.type;
    out[i].target = r.target;
    out[i].addend = r.addend;
    out[i].symbolName = alloc_string(r.symbol_name);
    ++i;
  }
  if (count) *count = size;
  return out;
}
}  // namespace

}  // namespace bncore

using namespace bncore;

extern "C" {

BNRelocationInfo* BNGetRelocationsAt(BNBinaryView* view, uint64_t address, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        return to_c_list(view->symbols->relocations.at(address), count);
      }(),
      nullptr);
}

BNRelocationInfo* BNGetRelocations(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        return to_c_list(view->symbols->relocations.all(), count);
      }(),
      nullptr);
}

void BNDefineRelocation(BNBinaryView* view, const BNRelocationInfo* info) {
  if (!view || !info) return;
  BN_GUARD(
      [&] {
        RelocationRecord r;
        r.address = info->address;
        r.size = info->size;
        r.type = info->type;
        r.symbol_name = from_c(info->symbolName);
        r.target = info->target;
        r.addend = info->addend;
        ViewLock lock(view->lock);
        view->symbols->relocations.add(std::move(r));
        return true;
      }(),
      false);
}

void BNFreeRelocationList(BNRelocationInfo* relocations, size_t count) {
  if (!relocations) return;
  for (size_t i = 0; i < count; ++i) BNFreeString(relocations[i].symbolName);
  std::free(relocations);
}

}
