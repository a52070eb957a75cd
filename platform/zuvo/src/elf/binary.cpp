#include "zuvo/elf.hpp"

namespace ZUVO::ELF {

bool Segment::contains_address(uint64_t address) const {
  return address >= virtual_address_ && address - virtual_address_ < virtual_size_;
}

std::unique_ptr<SpanStream> Segment::stream() const {
  if (content_.empty() || !file_) return nullptr;
  auto stream = std::make_unique<SpanStream>(file_, content_);
  stream->set_endian_swap(swap_);
  return stream;
}

std::vector<const Symbol*> Binary::symbols() const {
  std::vector<const Symbol*> all;
  all.reserve(dynamic_symbols_.size() + symtab_symbols_.size());
  for (const auto& s : dynamic_symbols_) all.push_back(&s);
  for (const auto& s : symtab_symbols_) all.push_back(&s);
  return all;
}

const DynamicEntry* Binary::get(DynamicEntry::TAG tag) const {
  for (const auto& e : dynamic_entries_) {
    if (e.tag() == tag) return &e;
  }
  return nullptr;
}

const Section* Binary::get_section(std::string_view name) const {
  for (const auto& s : sections_) {
    if (s.name() == name) return &s;
  }
  return nullptr;
}

const Segment* Binary::segment_from_virtual_address(uint64_t address) const {
  for (const auto& s : segments_) {
    if (s.is_load() && s.contains_address(address)) return &s;
  }
  return nullptr;
}

result<uint64_t> Binary::virtual_address_to_offset(uint64_t address) const {
  for (const auto& s : segments_) {
    if (!s.is_load()) continue;
    if (address >= s.virtual_address() && address - s.virtual_address() < s.physical_size()) {
      return s.file_offset() + (address - s.virtual_address());
    }
  }
  // Files without program headers still place their allocated sections at addresses.
  if (segments_.empty()) {
    for (const auto& s : sections_) {
      if (!(s.flags() & Section::SHF_ALLOC) || s.type() == Section::SHT_NOBITS) continue;
      if (address >= s.address() && address - s.address() < s.size()) {
        return s.offset() + (address - s.address());
      }
    }
  }
  return errc::not_found;
}

bool Binary::is_targeting_android() const {
  if (android_note_) return true;
  if (interpreter_ == "/system/bin/linker" || interpreter_ == "/system/bin/linker64") return true;
  using TAG = DynamicEntry::TAG;
  for (const auto& e : dynamic_entries_) {
    switch (e.tag()) {
      case TAG::ANDROID_REL:
      case TAG::ANDROID_RELSZ:
      case TAG::ANDROID_RELA:
      case TAG::ANDROID_RELASZ:
      case TAG::ANDROID_RELR:
      case TAG::ANDROID_RELRSZ:
      case TAG::ANDROID_RELRENT:
        return true;
      default:
        break;
    }
  }
  return false;
}

bool is_elf(BinaryStream& stream) {
  uint8_t ident[16] = {};
  if (!stream.peek_in(ident, 0, sizeof(ident))) return false;
  if (ident[0] != 0x7f || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return false;
  if (ident[4] != 1 && ident[4] != 2) return false;
  if (ident[5] != 1 && ident[5] != 2) return false;
  const uint64_t header_size = ident[4] == 2 ? 64 : 52;
  return stream.size() >= header_size;
}

bool is_elf(std::string_view path) {
  auto stream = FileStream::from_file(path);
  if (!stream) return false;
  return is_elf(*stream);
}

}  // namespace ZUVO::ELF
