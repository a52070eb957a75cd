// Address queries of a parsed PE image.
#include <algorithm>

#include "pe/readers.hpp"
#include "zuvo/pe.hpp"

namespace ZUVO::PE {

namespace {

// The part of a section's virtual range that the file backs.
uint64_t backed_span(const Section& s) {
  uint64_t span = s.file_backed_size();
  if (s.virtual_size != 0) span = std::min<uint64_t>(span, s.virtual_size);
  return span;
}

// The headers occupy RVAs [0, sizeof_headers) and map one-to-one onto the file.
uint64_t header_span(const Binary& bin) {
  uint64_t span = std::min<uint64_t>(bin.optional_header().sizeof_headers, bin.original_size());
  for (const Section& s : bin.sections()) {
    if (s.virtual_address != 0) span = std::min<uint64_t>(span, s.virtual_address);
  }
  return span;
}

}  // namespace

const Section* Binary::section_from_rva(uint64_t rva) const {
  for (const Section& s : sections_) {
    const uint64_t span = std::max<uint64_t>(s.virtual_size, s.sizeof_raw_data);
    if (rva >= s.virtual_address && rva - s.virtual_address < span) return &s;
  }
  return nullptr;
}

const Section* Binary::section_from_offset(uint64_t offset) const {
  for (const Section& s : sections_) {
    if (s.file_backed_size() == 0) continue;
    if (offset >= s.pointerto_raw_data && offset - s.pointerto_raw_data < s.file_backed_size()) {
      return &s;
    }
  }
  return nullptr;
}

const DataDirectory* Binary::data_directory(DataDirectory::TYPES type) const {
  const auto index = static_cast<size_t>(type);
  return index < data_directories_.size() ? &data_directories_[index] : nullptr;
}

result<uint64_t> Binary::rva_to_offset(uint64_t rva) const {
  for (const Section& s : sections_) {
    if (rva >= s.virtual_address && rva - s.virtual_address < backed_span(s)) {
      return uint64_t{s.pointerto_raw_data} + (rva - s.virtual_address);
    }
  }
  if (rva < header_span(*this)) return rva;
  return errc::not_found;
}

result<uint64_t> Binary::va_to_offset(uint64_t va) const {
  if (va < imagebase()) return errc::not_found;
  return rva_to_offset(va - imagebase());
}

result<uint64_t> Binary::offset_to_virtual_address(uint64_t offset, uint64_t slide) const {
  const uint64_t base = slide != 0 ? slide : imagebase();
  if (const Section* s = section_from_offset(offset)) {
    const uint64_t delta = offset - s->pointerto_raw_data;
    if (s->virtual_size == 0 || delta < std::max<uint64_t>(s->virtual_size, s->sizeof_raw_data)) {
      return base + s->virtual_address + delta;
    }
  }
  if (offset < header_span(*this)) return base + offset;
  return errc::not_found;
}

uint64_t backed_bytes(const Binary& bin, uint64_t rva) {
  for (const Section& s : bin.sections()) {
    if (rva >= s.virtual_address && rva - s.virtual_address < backed_span(s)) {
      return backed_span(s) - (rva - s.virtual_address);
    }
  }
  const uint64_t headers = header_span(bin);
  return rva < headers ? headers - rva : 0;
}

uint64_t backed_entries(const Binary& bin, uint64_t rva, uint64_t entry_size, uint64_t wanted,
                        uint64_t max_entries) {
  if (entry_size == 0) return 0;
  uint64_t n = std::min(wanted, backed_bytes(bin, rva) / entry_size);
  return std::min(n, max_entries);
}

}  // namespace ZUVO::PE
