// The load-configuration directory and the hybrid metadata it points to.
#include <algorithm>
#include <type_traits>
#include <vector>

#include "pe/readers.hpp"

namespace ZUVO::PE {

namespace {

constexpr LoadConfiguration::field_info_t kFields[] = {
#define ZUVO_PE_LC_INFO(E, a, name, o32, o64, w32, w64) {name, o32, o64, w32, w64},
    ZUVO_PE_LOAD_CONFIG_FIELDS(ZUVO_PE_LC_INFO)
#undef ZUVO_PE_LC_INFO
};
static_assert(std::size(kFields) == LoadConfiguration::FIELD_COUNT);

constexpr uint64_t kChpeX86MinSize = 40;  // Version and the nine fields of the first version

// Reads a little-endian unsigned value of 1, 2, 4 or 8 bytes.
std::optional<uint64_t> read_width(const detail::CheckedReader& r, uint64_t offset, uint8_t width) {
  switch (width) {
    case 1: if (auto v = r.get<uint8_t>(offset)) return *v; break;
    case 2: if (auto v = r.get<uint16_t>(offset)) return *v; break;
    case 4: if (auto v = r.get<uint32_t>(offset)) return *v; break;
    case 8: if (auto v = r.get<uint64_t>(offset)) return *v; break;
    default: break;
  }
  return std::nullopt;
}

// The table of `count` entries at RVA `rva`, each entry the 32-bit `fields` in this order, read as
// far as the file backs it; empty for a zero or unmapped RVA.
template <class Entry, class... Field>
std::vector<Entry> read_word_table(const Binary& bin, const detail::CheckedReader& reader, uint32_t rva,
                                   uint64_t count, uint64_t max_entries, Field Entry::*... fields) {
  static_assert((std::is_same_v<Field, uint32_t> && ...));
  constexpr uint64_t kEntrySize = 4 * sizeof...(Field);
  std::vector<Entry> out;
  auto at = bin.rva_to_offset(rva);
  if (!at || rva == 0) return out;
  const uint64_t n = backed_entries(bin, rva, kEntrySize, count, max_entries);
  for (uint64_t i = 0; i < n; ++i) {
    Entry e;
    uint64_t k = 0;
    if (!(reader.read(*at + i * kEntrySize + 4 * k++, e.*fields) && ...)) break;
    out.push_back(e);
  }
  return out;
}

}  // namespace

const LoadConfiguration::field_info_t& LoadConfiguration::info(FIELD field) {
  return kFields[std::min(size_t(field), FIELD_COUNT - 1)];
}

std::optional<CodeIntegrity> LoadConfiguration::code_integrity() const {
  if (!has(FIELD::CODE_INTEGRITY_RESERVED) || !has(FIELD::CODE_INTEGRITY_FLAGS)) return std::nullopt;
  CodeIntegrity ci;
  ci.flags = static_cast<uint16_t>(values_[size_t(FIELD::CODE_INTEGRITY_FLAGS)]);
  ci.catalog = static_cast<uint16_t>(values_[size_t(FIELD::CODE_INTEGRITY_CATALOG)]);
  ci.catalog_offset = static_cast<uint32_t>(values_[size_t(FIELD::CODE_INTEGRITY_CATALOG_OFFSET)]);
  ci.reserved = static_cast<uint32_t>(values_[size_t(FIELD::CODE_INTEGRITY_RESERVED)]);
  return ci;
}

std::unique_ptr<LoadConfiguration> LoadConfigurationReader::read() const {
  const DataDirectory* dir = bin_.data_directory(DataDirectory::TYPES::LOAD_CONFIG_TABLE);
  if (!dir || dir->RVA() == 0) return nullptr;
  auto off = bin_.rva_to_offset(dir->RVA());
  if (!off) return nullptr;
  uint32_t size = 0;
  if (!reader_.read(*off, size)) return nullptr;

  auto lc = std::make_unique<LoadConfiguration>();
  lc->is64_ = bin_.is_64();
  lc->offset_ = *off;
  lc->rva_ = dir->RVA();
  // A field exists when it lies wholly inside the directory's declared Size and inside the bytes
  // the file holds for it.
  const uint64_t limit = std::min<uint64_t>(size, backed_bytes(bin_, dir->RVA()));
  for (size_t i = 0; i < LoadConfiguration::FIELD_COUNT; ++i) {
    const auto& f = kFields[i];
    const uint64_t at = lc->is64_ ? f.offset64 : f.offset32;
    const uint8_t width = lc->is64_ ? f.width64 : f.width32;
    if (i != 0 && at + width > limit) continue;
    auto value = read_width(reader_, *off + at, width);
    if (!value) continue;
    lc->present_[i] = true;
    lc->values_[i] = *value;
  }

  if (read_chpe_) {
    if (auto ptr = lc->chpe_metadata_pointer(); ptr && *ptr != 0) lc->chpe_ = read_chpe(*ptr);
  }
  return lc;
}

std::unique_ptr<CHPEMetadata> LoadConfigurationReader::read_chpe(uint64_t va) const {
  if (va < bin_.imagebase()) return nullptr;
  const uint64_t rva = va - bin_.imagebase();
  if (rva > UINT32_MAX) return nullptr;
  auto off = bin_.rva_to_offset(rva);
  if (!off) return nullptr;
  switch (bin_.machine()) {
    case MACHINE_TYPES::I386:
      return read_chpe_x86(*off, static_cast<uint32_t>(rva));
    case MACHINE_TYPES::AMD64:
    case MACHINE_TYPES::ARM64:
    case MACHINE_TYPES::ARM64EC:
    case MACHINE_TYPES::ARM64X:
      return bin_.is_64() ? read_arm64ec(*off, static_cast<uint32_t>(rva)) : nullptr;
    default:
      return nullptr;
  }
}

std::unique_ptr<CHPEMetadata> LoadConfigurationReader::read_arm64ec(uint64_t offset, uint32_t rva) const {
  if (backed_bytes(bin_, rva) < CHPEMetadataARM64::V1_SIZE) return nullptr;
  auto m = std::make_unique<CHPEMetadataARM64>();
  m->offset_ = offset;
  m->rva_ = rva;
  uint32_t* v1[] = {&m->version_, &m->code_map_, &m->code_map_count_,
                    &m->code_ranges_to_entrypoints_, &m->redirection_metadata_,
                    &m->dispatch_call_no_redirect_, &m->dispatch_ret_, &m->dispatch_call_,
                    &m->dispatch_icall_, &m->dispatch_icall_cfg_, &m->alternate_entry_point_,
                    &m->auxiliary_iat_, &m->code_ranges_to_entry_points_count_,
                    &m->redirection_metadata_count_, &m->get_x64_info_, &m->set_x64_info_,
                    &m->extra_rfe_table_, &m->extra_rfe_table_size_, &m->dispatch_fptr_,
                    &m->auxiliary_iat_copy_};
  for (size_t i = 0; i < std::size(v1); ++i) {
    if (!reader_.read(offset + i * 4, *v1[i])) return nullptr;
  }
  if (m->version_ >= 2 && backed_bytes(bin_, rva) >= CHPEMetadataARM64::V2_SIZE) {
    reader_.read(offset + 80, m->aux_delayload_iat_);
    reader_.read(offset + 84, m->aux_delayload_iat_copy_);
    reader_.read(offset + 88, m->reserved_bitfield_);
  }

  // The tables, each as far as the file backs it.
  using Range = CHPEMetadataARM64::range_entry_t;
  using EntryPoint = CHPEMetadataARM64::code_range_entry_point_t;
  using Redirection = CHPEMetadataARM64::redirection_entry_t;
  m->code_ranges_ = read_word_table(bin_, reader_, m->code_map_, m->code_map_count_, max_entries_,
                                    &Range::start_offset, &Range::length);
  m->entry_points_ = read_word_table(bin_, reader_, m->code_ranges_to_entrypoints_,
                                     m->code_ranges_to_entry_points_count_, max_entries_,
                                     &EntryPoint::start_rva, &EntryPoint::end_rva, &EntryPoint::entrypoint);
  m->redirections_ = read_word_table(bin_, reader_, m->redirection_metadata_, m->redirection_metadata_count_,
                                     max_entries_, &Redirection::src, &Redirection::dst);
  return m;
}

std::unique_ptr<CHPEMetadata> LoadConfigurationReader::read_chpe_x86(uint64_t offset, uint32_t rva) const {
  const uint64_t avail = backed_bytes(bin_, rva);
  if (avail < kChpeX86MinSize) return nullptr;
  auto m = std::make_unique<CHPEMetadataX86>();
  m->offset_ = offset;
  m->rva_ = rva;
  if (!reader_.read(offset, m->version_)) return nullptr;
  // Version 1 has nine fields after Version; version 2 adds CompilerIATPointer, 3 adds the rdtsc
  // helper.
  size_t fields = 9;
  if (m->version_ >= 2) ++fields;
  if (m->version_ >= 3) ++fields;
  for (size_t i = 0; i < fields && 4 + i * 4 + 4 <= avail; ++i) {
    reader_.read(offset + 4 + i * 4, m->fields_[i]);
  }
  using Range = CHPEMetadataX86::range_entry_t;
  m->code_ranges_ = read_word_table(bin_, reader_, m->chpe_code_address_range_offset(),
                                    m->chpe_code_address_range_count(), max_entries_, &Range::start_offset,
                                    &Range::length);
  return m;
}

}  // namespace ZUVO::PE
