// The export directory and the import descriptors with their lookup and address tables.
#include <algorithm>
#include <limits>

#include "common/checked_reader.hpp"
#include "pe/readers.hpp"
#include "zuvo/pe.hpp"

namespace ZUVO::PE {

namespace {

constexpr uint64_t kExportDirectorySize = 40;
constexpr uint64_t kImportDescriptorSize = 20;
constexpr size_t kMaxName = 1024;
// Import descriptors and name pointers reached through the table: more than this many distinct
// DLLs is not a real image.
constexpr uint64_t kMaxImportDescriptors = 1u << 16;

// Bounds the total bytes of names one table may produce, so that tables whose entries all
// point at the same long string cannot turn a small file into a large allocation.
class NameBudget {
public:
  explicit NameBudget(uint64_t file_size) : left_(file_size * 4 + 65536) {}
  std::string take(std::string text) {
    if (text.size() > left_) return {};
    left_ -= text.size();
    return text;
  }
  // The longest name still worth reading; 0 once the budget is spent.
  size_t room() const { return static_cast<size_t>(std::min<uint64_t>(left_, kMaxName)); }

private:
  uint64_t left_;
};

std::string string_at_rva(const Binary& bin, const detail::CheckedReader& r, uint64_t rva,
                          NameBudget& budget) {
  auto off = bin.rva_to_offset(rva);
  if (!off) return {};
  if (budget.room() == 0) return {};
  return budget.take(r.cstring(*off, budget.room()));
}

}  // namespace

void Parser::parse_exports() {
  const DataDirectory* dir = bin_->data_directory(DataDirectory::TYPES::EXPORT_TABLE);
  if (!dir || dir->RVA() == 0) return;
  detail::CheckedReader r(stream_);
  auto off = bin_->rva_to_offset(dir->RVA());
  if (!off || !r.contains(*off, kExportDirectorySize)) return;

  NameBudget budget(r.size());
  Export exp;
  uint32_t name_rva = 0, nfunctions = 0, nnames = 0, functions = 0, names = 0, ordinals = 0;
  r.read(*off, exp.export_flags);
  r.read(*off + 4, exp.timestamp);
  r.read(*off + 8, exp.major_version);
  r.read(*off + 10, exp.minor_version);
  r.read(*off + 12, name_rva);
  r.read(*off + 16, exp.ordinal_base);
  r.read(*off + 20, nfunctions);
  r.read(*off + 24, nnames);
  r.read(*off + 28, functions);
  r.read(*off + 32, names);
  r.read(*off + 36, ordinals);
  exp.name = string_at_rva(*bin_, r, name_rva, budget);

  const uint64_t max = limit(std::numeric_limits<uint64_t>::max());
  const uint64_t nfunc = backed_entries(*bin_, functions, 4, nfunctions, max);
  auto func_off = bin_->rva_to_offset(functions);
  if (nfunc > 0 && func_off) {
    exp.entries.resize(static_cast<size_t>(nfunc));
    for (uint64_t i = 0; i < nfunc; ++i) {
      ExportEntry& e = exp.entries[i];
      r.read(*func_off + i * 4, e.address);
      e.ordinal = static_cast<uint32_t>(exp.ordinal_base + i);
      // An address inside the export directory is a forwarder string "DLL.Name".
      if (e.address >= dir->RVA() && e.address - dir->RVA() < dir->size()) {
        e.is_forwarded = true;
        e.forward_name = string_at_rva(*bin_, r, e.address, budget);
      }
    }
    const uint64_t nname = std::min(backed_entries(*bin_, names, 4, nnames, max),
                                    backed_entries(*bin_, ordinals, 2, nnames, max));
    auto names_off = bin_->rva_to_offset(names);
    auto ord_off = bin_->rva_to_offset(ordinals);
    if (nname > 0 && names_off && ord_off) {
      for (uint64_t i = 0; i < nname; ++i) {
        uint32_t rva = 0;
        uint16_t index = 0;
        if (!r.read(*names_off + i * 4, rva) || !r.read(*ord_off + i * 2, index)) break;
        if (index < exp.entries.size() && exp.entries[index].name.empty()) {
          exp.entries[index].name = string_at_rva(*bin_, r, rva, budget);
        }
      }
    }
  }
  bin_->export_ = std::move(exp);
}

void Parser::parse_imports() {
  const DataDirectory* dir = bin_->data_directory(DataDirectory::TYPES::IMPORT_TABLE);
  if (!dir || dir->RVA() == 0) return;
  detail::CheckedReader r(stream_);
  const bool is64 = bin_->is_64();
  const uint64_t slot = is64 ? 8 : 4;
  const uint64_t ordinal_flag = is64 ? (uint64_t{1} << 63) : (uint64_t{1} << 31);
  const uint64_t max = limit(std::numeric_limits<uint64_t>::max());
  NameBudget budget(r.size());
  // Lookup tables of different descriptors may overlap; the total is bounded by what distinct
  // tables in this file could hold.
  uint64_t entry_budget = r.size() / slot;

  const uint64_t ndesc = backed_entries(*bin_, dir->RVA(), kImportDescriptorSize,
                                        kMaxImportDescriptors, max);
  auto desc_off = bin_->rva_to_offset(dir->RVA());
  if (!desc_off) return;
  for (uint64_t i = 0; i < ndesc; ++i) {
    const uint64_t at = *desc_off + i * kImportDescriptorSize;
    Import imp;
    r.read(at, imp.import_lookup_table_rva);
    r.read(at + 4, imp.timedatestamp);
    r.read(at + 8, imp.forwarder_chain);
    r.read(at + 12, imp.name_rva);
    r.read(at + 16, imp.import_address_table_rva);
    if (imp.import_lookup_table_rva == 0 && imp.name_rva == 0 && imp.import_address_table_rva == 0) {
      break;  // the all-zero terminator
    }
    imp.name = string_at_rva(*bin_, r, imp.name_rva, budget);

    // Entries come from the lookup table, or from the address table when there is none.
    const uint32_t lookup = imp.import_lookup_table_rva ? imp.import_lookup_table_rva
                                                        : imp.import_address_table_rva;
    auto lookup_off = bin_->rva_to_offset(lookup);
    auto iat_off = bin_->rva_to_offset(imp.import_address_table_rva);
    const uint64_t nentries = backed_entries(*bin_, lookup, slot, std::numeric_limits<uint64_t>::max(), max);
    for (uint64_t k = 0; lookup_off && k < nentries && entry_budget > 0; ++k, --entry_budget) {
      uint64_t value = 0;
      if (is64) {
        if (!r.read(*lookup_off + k * 8, value)) break;
      } else {
        uint32_t v32 = 0;
        if (!r.read(*lookup_off + k * 4, v32)) break;
        value = v32;
      }
      if (value == 0) break;
      ImportEntry e;
      e.data = value;
      e.iat_address = static_cast<uint32_t>(imp.import_address_table_rva + k * slot);
      if (iat_off) {
        if (is64) {
          r.read(*iat_off + k * 8, e.iat_value);
        } else {
          uint32_t v32 = 0;
          if (r.read(*iat_off + k * 4, v32)) e.iat_value = v32;
        }
      }
      if (value & ordinal_flag) {
        e.is_ordinal = true;
        e.ordinal = static_cast<uint16_t>(value & 0xFFFF);
      } else {
        const uint64_t hint_rva = value & 0x7FFFFFFF;
        if (auto hint_off = bin_->rva_to_offset(hint_rva)) {
          r.read(*hint_off, e.hint);
          if (budget.room() > 0) e.name = budget.take(r.cstring(*hint_off + 2, budget.room()));
        }
      }
      imp.entries.push_back(std::move(e));
    }
    bin_->imports_.push_back(std::move(imp));
  }
}

}  // namespace ZUVO::PE
