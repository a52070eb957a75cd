/*
 * Stores relocations in one address-ordered sequence and interns symbol names into numbered ids,
 * so each stored slot carries only a number. Relocations are copied out to calloc'd C arrays that
 * BNFreeRelocationList frees. The constructor reserves id 0 for the empty name.
 */
#include "symbols/relocations.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/loader.h"
#include "symbols/view_symbols.h"
#include "view/view.h"

namespace bncore {

// The empty name takes id 0. names_[0] points at the map's own key, which keeps its address as the
// map grows.
RelocationTable::RelocationTable() { names_.push_back(&ids_.try_emplace(std::string(), 0).first->first); }

uint32_t RelocationTable::symbol_id(const std::string& name) {
  // Example: "" gives 0 without a lookup. A first "memcpy" then gets 1, and a second "memcpy" gets
  // 1 again, since try_emplace leaves an existing entry alone.
  if (name.empty()) return 0;
  if (names_.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many relocation symbols");
  auto [it, added] = ids_.try_emplace(name, static_cast<uint32_t>(names_.size()));
  if (added) names_.push_back(&it->first);
  return it->second;
}

void RelocationTable::add(const RelocationRecord& record) {
  const Slot slot{record.address, record.size,  record.target,
                  record.addend,  record.type,  symbol_id(record.symbol_name)};
  // Using <= puts the new slot after every slot at the same address, so relocations at one address
  // keep the order they were added in.
  slots_.insert(slots_.partition_point([&](const Slot& s) { return s.address <= record.address; }), slot);
}

namespace {

void to_c(const RelocationTable::Entry& r, BNRelocationInfo& out) {
  out.address = r.address;
  out.size = r.size;
  out.type = r.type;
  out.target = r.target;
  out.addend = r.addend;
  out.symbolName = alloc_string(r.symbol_name);
}

BNRelocationInfo* alloc_list(size_t size) {
  // One zeroed entry more than needed keeps an empty result a non-null allocation.
  auto* out = static_cast<BNRelocationInfo*>(std::calloc(size + 1, sizeof(BNRelocationInfo)));
  if (!out) throw std::bad_alloc();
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
        const RelocationTable& table = view->symbols->relocations;
        // The first pass only counts, to size the array; the second pass fills it in the same
        // order.
        BNRelocationInfo* out = alloc_list(table.for_each_at(address, [](const RelocationTable::Entry&) {}));
        size_t i = 0;
        table.for_each_at(address, [&](const RelocationTable::Entry& r) { to_c(r, out[i++]); });
        if (count) *count = i;
        return out;
      }(),
      nullptr);
}

BNRelocationInfo* BNGetRelocations(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  return BN_GUARD(
      [&] {
        ViewLock lock(view->lock);
        const RelocationTable& table = view->symbols->relocations;
        BNRelocationInfo* out = alloc_list(table.size());
        size_t i = 0;
        table.for_each([&](const RelocationTable::Entry& r) { to_c(r, out[i++]); });
        if (count) *count = i;
        return out;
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
        view->symbols->relocations.add(r);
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
