// COFF objects: the regular and the bigobj header, sections with their relocations, and the
// symbol table with auxiliary records and the string table behind it.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "common/checked_reader.hpp"
#include "common/file_bytes.hpp"
#include "zuvo/coff.hpp"

namespace ZUVO::COFF {

namespace {

constexpr uint64_t kRegularHeaderSize = 20;
constexpr uint64_t kBigObjHeaderSize = 56;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kRelocationSize = 10;
constexpr uint16_t kRelocOverflow = 0xFFFF;
constexpr uint32_t kScnNRelocOvfl = 0x01000000;
// Identifies a bigobj header among the other headers that start with 0x0000 0xFFFF.
constexpr std::array<uint8_t, 16> kBigObjClassId = {0xc7, 0xa1, 0xba, 0xd1, 0xee, 0xba, 0xa9, 0x4b,
                                                    0xaf, 0x20, 0xfa, 0xf6, 0x6a, 0xa4, 0xdc, 0xb8};

struct Layout {
  Header header;
  uint64_t section_table = 0;
  uint64_t symbol_size = 18;
};

std::optional<Layout> read_layout(const detail::CheckedReader& r) {
  Layout l;
  uint16_t sig1 = 0, sig2 = 0;
  if (!r.read(0, sig1) || !r.read(2, sig2)) return std::nullopt;
  Header& h = l.header;
  if (sig1 == 0 && sig2 == 0xFFFF) {
    uint16_t version = 0, machine = 0;
    if (!r.read(4, version) || !r.read(6, machine) || version < 2) return std::nullopt;
    auto class_id = r.bytes(12, 16);
    if (!class_id || !std::equal(class_id->begin(), class_id->end(), kBigObjClassId.begin())) {
      return std::nullopt;
    }
    h.kind = Header::KIND::BIGOBJ;
    h.bigobj_version = version;
    h.machine = MACHINE_TYPES(machine);
    r.read(8, h.timedatestamp);
    if (!r.read(44, h.nb_sections) || !r.read(48, h.pointerto_symbol_table) || !r.read(52, h.nb_symbols)) {
      return std::nullopt;
    }
    l.section_table = kBigObjHeaderSize;
    l.symbol_size = 20;
  } else {
    h.machine = MACHINE_TYPES(sig1);
    uint16_t nsections = 0;
    if (!r.read(2, nsections) || !r.read(4, h.timedatestamp) || !r.read(8, h.pointerto_symbol_table) ||
        !r.read(12, h.nb_symbols) || !r.read(16, h.sizeof_optionalheader) || !r.read(18, h.characteristics)) {
      return std::nullopt;
    }
    h.nb_sections = nsections;
    l.section_table = kRegularHeaderSize + h.sizeof_optionalheader;
  }
  return l;
}

// The checks that make a header a plausible object file.
bool plausible(const detail::CheckedReader& r, const Layout& l) {
  const Header& h = l.header;
  if (!PE::is_known_machine(uint16_t(h.machine))) return false;
  if (h.kind == Header::KIND::REGULAR && h.sizeof_optionalheader != 0) return false;
  if (h.nb_sections == 0 && h.nb_symbols == 0) return false;
  if (!r.contains(l.section_table, uint64_t{h.nb_sections} * kSectionHeaderSize)) return false;
  if (h.nb_symbols != 0 && !r.contains(h.pointerto_symbol_table, uint64_t{h.nb_symbols} * l.symbol_size)) {
    return false;
  }
  // Raw data of the first sections must lie in the file.
  for (uint64_t i = 0; i < std::min<uint64_t>(h.nb_sections, 8); ++i) {
    uint32_t size = 0, ptr = 0;
    r.read(l.section_table + i * kSectionHeaderSize + 16, size);
    r.read(l.section_table + i * kSectionHeaderSize + 20, ptr);
    if (ptr != 0 && !r.contains(ptr, size)) return false;
  }
  return true;
}

std::string short_or_long_name(const detail::CheckedReader& r, uint64_t at, const Binary& bin) {
  uint32_t zeroes = 0, offset = 0;
  r.read(at, zeroes);
  if (zeroes == 0 && r.read(at + 4, offset)) return bin.find_string(offset);
  return r.fixed_string(at, 8);
}

// Base-64 section-name offsets ("//AAAAAA") used when a decimal "/N" would not fit.
std::optional<uint64_t> long_section_offset(const std::string& name) {
  if (name.size() < 2 || name[0] != '/') return std::nullopt;
  uint64_t value = 0;
  if (name[1] == '/') {
    for (size_t i = 2; i < name.size(); ++i) {
      const char c = name[i];
      int digit = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 64 + uint64_t(digit);
    }
    return value;
  }
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    value = value * 10 + uint64_t(name[i] - '0');
  }
  return value;
}

AuxiliarySymbol decode_aux(const Symbol& sym, std::vector<uint8_t> raw, bool bigobj) {
  AuxiliarySymbol aux;
  auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, raw.data() + at, 2); return v; };
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, raw.data() + at, 4); return v; };
  using SC = Symbol::STORAGE_CLASS;
  if (sym.storage_class == SC::FILE) {
    aux.type = AuxiliarySymbol::TYPE::FILE;
    for (size_t i = 0; i < std::min<size_t>(raw.size(), 18) && raw[i] != 0; ++i) {
      aux.filename.push_back(static_cast<char>(raw[i]));
    }
  } else if (sym.storage_class == SC::STATIC && sym.value == 0 && sym.type == 0) {
    aux.type = AuxiliarySymbol::TYPE::SECTION_DEFINITION;
    aux.length = u32(0);
    aux.nb_relocs = u16(4);
    aux.nb_line_numbers = u16(6);
    aux.checksum = u32(8);
    aux.section_number = u16(12);
    aux.selection = raw[14];
    if (bigobj) aux.section_number |= uint32_t{u16(16)} << 16;  // high half of the number
  } else if (sym.storage_class == SC::WEAK_EXTERNAL ||
             (sym.storage_class == SC::EXTERNAL && sym.section_number == 0 && sym.value == 0)) {
    aux.type = AuxiliarySymbol::TYPE::WEAK_EXTERNAL;
    aux.tag_index = u32(0);
    aux.characteristics = u32(4);
  } else if (sym.storage_class == SC::EXTERNAL && sym.is_function() && sym.section_number > 0) {
    aux.type = AuxiliarySymbol::TYPE::FUNCTION_DEFINITION;
    aux.tag_index = u32(0);
    aux.total_size = u32(4);
  } else if (sym.storage_class == SC::FUNCTION) {
    aux.type = AuxiliarySymbol::TYPE::BF_EF;
  } else if (sym.storage_class == SC::CLR_TOKEN) {
    aux.type = AuxiliarySymbol::TYPE::CLR_TOKEN;
  }
  aux.raw = std::move(raw);
  return aux;
}

}  // namespace

bool is_coff(const BinaryStream& stream) {
  detail::CheckedReader r(stream);
  auto layout = read_layout(r);
  return layout && plausible(r, *layout);
}

bool is_coff(std::string_view path) {
  auto stream = FileStream::from_file(path);
  return stream && is_coff(*stream);
}

const Symbol* Binary::symbol_at(uint32_t index) const {
  auto it = std::lower_bound(symbols_.begin(), symbols_.end(), index,
                             [](const Symbol& s, uint32_t i) { return s.index < i; });
  return it != symbols_.end() && it->index == index ? &*it : nullptr;
}

const Section* Binary::section_of(int32_t section_number) const {
  if (section_number <= 0 || uint64_t(section_number) > sections_.size()) return nullptr;
  return &sections_[size_t(section_number) - 1];
}

std::string Binary::find_string(uint32_t offset) const {
  if (offset < 4 || offset >= string_table_.size()) return {};
  const auto* begin = reinterpret_cast<const char*>(string_table_.data()) + offset;
  const auto* end = reinterpret_cast<const char*>(string_table_.data()) + string_table_.size();
  return std::string(begin, std::find(begin, end, '\0'));
}

std::unique_ptr<Binary> Parser::parse(std::string_view path, const ParserConfig& config) {
  return detail::parse_file<Parser>(path, config);
}

std::unique_ptr<Binary> Parser::parse(std::vector<uint8_t> data, const ParserConfig& config) {
  SpanStream stream(std::move(data));
  return parse(stream, config);
}

std::unique_ptr<Binary> Parser::parse(std::span<const uint8_t> data, const ParserConfig& config) {
  SpanStream stream(data);
  return parse(stream, config);
}

std::unique_ptr<Binary> Parser::parse(const BinaryStream& stream, const ParserConfig& config) {
  detail::CheckedReader r(stream);
  auto layout = read_layout(r);
  if (!layout || !plausible(r, *layout)) return nullptr;
  const uint64_t cap = config.max_entries ? *config.max_entries : std::numeric_limits<uint32_t>::max();
  const bool bigobj = layout->header.kind == Header::KIND::BIGOBJ;

  std::unique_ptr<Binary> bin(new Binary());
  bin->header_ = layout->header;
  const Header& h = bin->header_;

  // The string table follows the symbols; its first word is its own size, counted in it.
  const uint64_t strtab = uint64_t{h.pointerto_symbol_table} + uint64_t{h.nb_symbols} * layout->symbol_size;
  uint32_t strtab_size = 0;
  if (h.pointerto_symbol_table != 0 && r.read(strtab, strtab_size) && strtab_size >= 4) {
    const uint64_t size = std::min<uint64_t>(strtab_size, r.size() - strtab);
    if (auto raw = r.bytes(strtab, size)) bin->string_table_ = std::move(*raw);
  }

  bin->sections_.reserve(h.nb_sections);
  for (uint64_t i = 0; i < h.nb_sections; ++i) {
    const uint64_t at = layout->section_table + i * kSectionHeaderSize;
    Section s;
    s.name = r.fixed_string(at, 8);
    if (auto off = long_section_offset(s.name); off && *off <= UINT32_MAX) {
      std::string long_name = bin->find_string(static_cast<uint32_t>(*off));
      if (!long_name.empty()) s.name = std::move(long_name);
    }
    uint16_t nrelocs = 0;
    r.read(at + 8, s.virtual_size);
    r.read(at + 12, s.virtual_address);
    r.read(at + 16, s.sizeof_raw_data);
    r.read(at + 20, s.pointerto_raw_data);
    r.read(at + 24, s.pointerto_relocation);
    r.read(at + 28, s.pointerto_line_numbers);
    r.read(at + 32, nrelocs);
    r.read(at + 34, s.numberof_line_numbers);
    r.read(at + 36, s.characteristics);
    s.numberof_relocations = nrelocs;
    uint64_t first = s.pointerto_relocation;
    if ((s.characteristics & kScnNRelocOvfl) && nrelocs == kRelocOverflow) {
      // The real count is in the first record's address field, which counts that record too.
      uint32_t real = 0;
      if (r.read(first, real) && real > 0) {
        s.numberof_relocations = real - 1;
        first += kRelocationSize;
      }
    }
    if (config.parse_relocations && s.numberof_relocations > 0 && first < r.size()) {
      const uint64_t n = std::min<uint64_t>({s.numberof_relocations, (r.size() - first) / kRelocationSize, cap});
      s.relocations.reserve(static_cast<size_t>(n));
      for (uint64_t k = 0; k < n; ++k) {
        Relocation rel;
        const uint64_t ra = first + k * kRelocationSize;
        if (!r.read(ra, rel.address) || !r.read(ra + 4, rel.symbol_index) || !r.read(ra + 8, rel.type)) break;
        s.relocations.push_back(rel);
      }
    }
    bin->sections_.push_back(std::move(s));
  }

  if (config.parse_symbols && h.nb_symbols != 0) {
    const uint64_t n = std::min<uint64_t>(h.nb_symbols, cap);
    for (uint64_t i = 0; i < n;) {
      const uint64_t at = h.pointerto_symbol_table + i * layout->symbol_size;
      Symbol sym;
      sym.index = static_cast<uint32_t>(i);
      sym.name = short_or_long_name(r, at, *bin);
      r.read(at + 8, sym.value);
      if (bigobj) {
        r.read(at + 12, sym.section_number);
        r.read(at + 16, sym.type);
        uint8_t sc = 0;
        r.read(at + 18, sc);
        sym.storage_class = Symbol::STORAGE_CLASS(sc);
        r.read(at + 19, sym.nb_aux);
      } else {
        int16_t section = 0;
        r.read(at + 12, section);
        sym.section_number = section;
        r.read(at + 14, sym.type);
        uint8_t sc = 0;
        r.read(at + 16, sc);
        sym.storage_class = Symbol::STORAGE_CLASS(sc);
        r.read(at + 17, sym.nb_aux);
      }
      // Auxiliary records lie inside the declared table; the count is checked against it.
      const uint64_t aux_count = std::min<uint64_t>(sym.nb_aux, h.nb_symbols - i - 1);
      for (uint64_t k = 0; k < aux_count; ++k) {
        auto raw = r.bytes(at + (k + 1) * layout->symbol_size, layout->symbol_size);
        if (!raw) break;
        sym.auxiliary_symbols.push_back(decode_aux(sym, std::move(*raw), bigobj));
      }
      i += 1 + aux_count;
      bin->symbols_.push_back(std::move(sym));
    }
  }
  return bin;
}

}  // namespace ZUVO::COFF
