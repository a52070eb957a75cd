// Reading an ELF file into a Binary. Only the header must be well formed; every table after it is
// read as far as its bytes are present and skipped when it cannot be located.
#include <algorithm>
#include <bit>

#include "common/file_bytes.hpp"
#include "elf/reader.hpp"
#include "elf/relocation_tables.hpp"
#include "zuvo/elf.hpp"

namespace ZUVO::ELF {

using detail::Reader;
using detail::RelocationSink;
using detail::RelocationSymbols;
using TAG = DynamicEntry::TAG;

class Parser::Impl {
public:
  Impl(Binary& bin, const ParserConfig& config)
      : bin_(bin),
        config_(config),
        reader_(std::span<const uint8_t>(bin.file_->data(), bin.file_->size()), false, false) {}

  bool run() {
    if (!parse_header()) return false;
    parse_segments();
    parse_sections();
    compute_imagebase();
    parse_interpreter();
    parse_dynamic();
    if (config_.parse_notes) parse_notes();

    // Relocations first: without a hash table, their symbol indexes count the dynamic symbols.
    // An entry finds its symbol when asked, so the symbol tables may come after it.
    if (config_.parse_relocations) read_relocations();
    if (config_.parse_dyn_symbols) parse_dynamic_symbols();
    if (config_.parse_symtab_symbols) parse_static_symbols();
    return true;
  }

private:
  const Header& header() const { return bin_.header_; }
  bool is_64() const { return header().is_64(); }

  // A relocation table never yields more entries than the file has bytes: every slot a
  // relocation patches is initialised data of the file itself.
  size_t relocation_cap() const { return static_cast<size_t>(reader_.size()) + 16; }

  bool parse_header() {
    const auto& file = *bin_.file_;
    if (file.size() < 16 || file[0] != 0x7f || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') {
      return false;
    }
    Header& h = bin_.header_;
    if (file[4] != 1 && file[4] != 2) return false;
    if (file[5] != 1 && file[5] != 2) return false;
    h.identity_class = static_cast<ELF_CLASS>(file[4]);
    h.identity_data = static_cast<ELF_DATA>(file[5]);
    h.identity_version = file[6];
    h.identity_os_abi = file[7];
    h.identity_abi_version = file[8];
    reader_ = Reader(std::span<const uint8_t>(file.data(), file.size()), file[5] == 2, file[4] == 2);

    const uint64_t header_size = is_64() ? 64 : 52;
    if (!reader_.fits(0, header_size)) return false;
    const uint64_t w = reader_.word_size();
    h.file_type = static_cast<E_TYPE>(*reader_.u16(16));
    h.machine = *reader_.u16(18);
    h.object_file_version = *reader_.u32(20);
    h.entrypoint = *reader_.word(24);
    h.program_header_offset = *reader_.word(24 + w);
    h.section_header_offset = *reader_.word(24 + 2 * w);
    const uint64_t rest = 24 + 3 * w;
    h.processor_flags = *reader_.u32(rest);
    h.header_size = *reader_.u16(rest + 4);
    h.program_header_size = *reader_.u16(rest + 6);
    h.numberof_segments = *reader_.u16(rest + 8);
    h.section_header_size = *reader_.u16(rest + 10);
    h.numberof_sections = *reader_.u16(rest + 12);
    h.section_name_table_idx = *reader_.u16(rest + 14);

    // Counts too large for the header live in the first section header.
    const bool escaped_segments = h.numberof_segments == 0xffff;
    const bool escaped_sections = h.numberof_sections == 0 && h.section_header_offset != 0;
    const bool escaped_names = h.section_name_table_idx == 0xffff;
    if (escaped_segments || escaped_sections || escaped_names) {
      const uint64_t s0 = h.section_header_offset;
      const uint64_t size_at = s0 + (is_64() ? 32 : 20);
      const uint64_t link_at = s0 + (is_64() ? 40 : 24);
      const uint64_t info_at = link_at + 4;
      if (escaped_sections) {
        auto n = reader_.word(size_at);
        h.numberof_sections = n ? static_cast<uint32_t>(std::min<uint64_t>(*n, 0xffffffffu)) : 0;
      }
      if (escaped_names) h.section_name_table_idx = reader_.u32(link_at).value_or(0);
      if (escaped_segments) h.numberof_segments = reader_.u32(info_at).value_or(0);
    }
    return true;
  }

  void parse_segments() {
    const Header& h = header();
    const uint64_t standard = is_64() ? 56 : 32;
    if (h.numberof_segments == 0 || h.program_header_size < standard) return;
    const uint64_t entry_size = h.program_header_size;
    const uint64_t count = reader_.entries_present(h.program_header_offset, h.numberof_segments, entry_size);
    bin_.segments_.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t at = h.program_header_offset + i * entry_size;
      Segment s;
      s.type_ = *reader_.u32(at);
      if (is_64()) {
        s.flags_ = *reader_.u32(at + 4);
        s.file_offset_ = *reader_.u64(at + 8);
        s.virtual_address_ = *reader_.u64(at + 16);
        s.physical_address_ = *reader_.u64(at + 24);
        s.physical_size_ = *reader_.u64(at + 32);
        s.virtual_size_ = *reader_.u64(at + 40);
        s.alignment_ = *reader_.u64(at + 48);
      } else {
        s.file_offset_ = *reader_.u32(at + 4);
        s.virtual_address_ = *reader_.u32(at + 8);
        s.physical_address_ = *reader_.u32(at + 12);
        s.physical_size_ = *reader_.u32(at + 16);
        s.virtual_size_ = *reader_.u32(at + 20);
        s.flags_ = *reader_.u32(at + 24);
        s.alignment_ = *reader_.u32(at + 28);
      }
      s.swap_ = reader_.big_endian() != (std::endian::native == std::endian::big);
      s.file_ = bin_.file_;
      s.content_ = reader_.slice(s.file_offset_, s.physical_size_);
      bin_.segments_.push_back(std::move(s));
    }
  }

  void parse_sections() {
    const Header& h = header();
    const uint64_t standard = is_64() ? 64 : 40;
    if (h.numberof_sections == 0 || h.section_header_size < standard) return;
    const uint64_t entry_size = h.section_header_size;
    const uint64_t count = reader_.entries_present(h.section_header_offset, h.numberof_sections, entry_size);
    bin_.sections_.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t at = h.section_header_offset + i * entry_size;
      Section s;
      s.name_offset_ = *reader_.u32(at);
      s.type_ = *reader_.u32(at + 4);
      if (is_64()) {
        s.flags_ = *reader_.u64(at + 8);
        s.address_ = *reader_.u64(at + 16);
        s.offset_ = *reader_.u64(at + 24);
        s.size_ = *reader_.u64(at + 32);
        s.link_ = *reader_.u32(at + 40);
        s.info_ = *reader_.u32(at + 44);
        s.alignment_ = *reader_.u64(at + 48);
        s.entry_size_ = *reader_.u64(at + 56);
      } else {
        s.flags_ = *reader_.u32(at + 8);
        s.address_ = *reader_.u32(at + 12);
        s.offset_ = *reader_.u32(at + 16);
        s.size_ = *reader_.u32(at + 20);
        s.link_ = *reader_.u32(at + 24);
        s.info_ = *reader_.u32(at + 28);
        s.alignment_ = *reader_.u32(at + 32);
        s.entry_size_ = *reader_.u32(at + 36);
      }
      bin_.sections_.push_back(std::move(s));
    }
    if (h.section_name_table_idx < bin_.sections_.size()) {
      const Section& names = bin_.sections_[h.section_name_table_idx];
      if (names.type_ != Section::SHT_NOBITS) {
        for (auto& s : bin_.sections_) {
          s.name_ = reader_.string_at(names.offset_, names.size_, s.name_offset_);
        }
      }
    }
  }

  void compute_imagebase() {
    bool found = false;
    uint64_t lowest = 0;
    for (const auto& s : bin_.segments_) {
      if (!s.is_load()) continue;
      uint64_t base = s.virtual_address_;
      const uint64_t align = s.alignment_;
      if (align > 1 && (align & (align - 1)) == 0) base &= ~(align - 1);
      if (!found || base < lowest) lowest = base;
      found = true;
    }
    bin_.imagebase_ = found ? lowest : 0;
  }

  void parse_interpreter() {
    for (const auto& s : bin_.segments_) {
      if (s.type_ != Segment::PT_INTERP) continue;
      auto bytes = s.content_;
      size_t n = 0;
      while (n < bytes.size() && n < 4096 && bytes[n] != 0) ++n;
      bin_.interpreter_.assign(reinterpret_cast<const char*>(bytes.data()), n);
      return;
    }
  }

  // The dynamic table's bytes: the PT_DYNAMIC segment, else an SHT_DYNAMIC section.
  std::span<const uint8_t> dynamic_bytes(uint64_t& offset) const {
    for (const auto& s : bin_.segments_) {
      if (s.type_ == Segment::PT_DYNAMIC) {
        offset = s.file_offset_;
        return reader_.slice(s.file_offset_, s.physical_size_);
      }
    }
    for (const auto& s : bin_.sections_) {
      if (s.type_ == Section::SHT_DYNAMIC) {
        offset = s.offset_;
        return reader_.slice(s.offset_, s.size_);
      }
    }
    return {};
  }

  void parse_dynamic() {
    uint64_t offset = 0;
    const auto bytes = dynamic_bytes(offset);
    if (bytes.empty()) return;
    has_dynamic_ = true;
    const uint64_t w = reader_.word_size();
    const uint64_t count = bytes.size() / (2 * w);
    for (uint64_t i = 0; i < count; ++i) {
      auto tag = reader_.word(offset + i * 2 * w);
      auto value = reader_.word(offset + i * 2 * w + w);
      if (!tag || !value) break;
      if (*tag == 0) break;
      bin_.dynamic_entries_.emplace_back(static_cast<TAG>(*tag), *value);
    }
  }

  std::optional<uint64_t> dynamic_value(TAG tag) const {
    if (const auto* e = bin_.get(tag)) return e->value();
    return std::nullopt;
  }
  // The file offset of the address held by dynamic entry `tag`.
  std::optional<uint64_t> dynamic_offset(TAG tag) const {
    auto address = dynamic_value(tag);
    if (!address) return std::nullopt;
    auto offset = bin_.virtual_address_to_offset(*address);
    if (!offset) return std::nullopt;
    return *offset;
  }

  void parse_notes() {
    auto scan = [&](uint64_t offset, uint64_t size) {
      const auto bytes = reader_.slice(offset, size);
      uint64_t at = 0;
      while (at + 12 <= bytes.size()) {
        const uint64_t namesz = *reader_.u32(offset + at);
        const uint64_t descsz = *reader_.u32(offset + at + 4);
        const uint64_t type = *reader_.u32(offset + at + 8);
        const uint64_t name_at = at + 12;
        const uint64_t desc_at = name_at + ((namesz + 3) & ~uint64_t{3});
        const uint64_t next = desc_at + ((descsz + 3) & ~uint64_t{3});
        if (namesz > bytes.size() || descsz > bytes.size() || next > bytes.size()) return;
        std::string name(reinterpret_cast<const char*>(bytes.data() + name_at),
                         static_cast<size_t>(namesz));
        while (!name.empty() && name.back() == '\0') name.pop_back();
        if (type == 1 && name == "Android") bin_.android_note_ = true;
        at = next;
      }
    };
    for (const auto& s : bin_.segments_) {
      if (s.type_ == Segment::PT_NOTE) scan(s.file_offset_, s.physical_size_);
    }
    for (const auto& s : bin_.sections_) {
      if (s.type_ == Section::SHT_NOTE) scan(s.offset_, s.size_);
    }
  }

  // --- symbols ---------------------------------------------------------------------------------

  uint64_t symbol_entry_size() const { return is_64() ? 24 : 16; }

  Symbol read_symbol(uint64_t at, uint64_t strtab, uint64_t strsz) const {
    Symbol sym;
    const uint32_t name = *reader_.u32(at);
    if (is_64()) {
      const uint8_t info = *reader_.u8(at + 4);
      sym.type_ = info & 0xf;
      sym.binding_ = info >> 4;
      sym.other_ = *reader_.u8(at + 5);
      sym.shndx_ = *reader_.u16(at + 6);
      sym.value_ = *reader_.u64(at + 8);
      sym.size_ = *reader_.u64(at + 16);
    } else {
      sym.value_ = *reader_.u32(at + 4);
      sym.size_ = *reader_.u32(at + 8);
      const uint8_t info = *reader_.u8(at + 12);
      sym.type_ = info & 0xf;
      sym.binding_ = info >> 4;
      sym.other_ = *reader_.u8(at + 13);
      sym.shndx_ = *reader_.u16(at + 14);
    }
    sym.name_ = reader_.string_at(strtab, strsz, name);
    return sym;
  }

  void read_symbols(std::vector<Symbol>& out, uint64_t offset, uint64_t count, uint64_t entry_size,
                    uint64_t strtab, uint64_t strsz, bool dynamic) {
    if (entry_size < symbol_entry_size()) entry_size = symbol_entry_size();
    count = reader_.entries_present(offset, count, entry_size);
    out.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      Symbol sym = read_symbol(offset + i * entry_size, strtab, strsz);
      sym.index_ = static_cast<uint32_t>(i);
      sym.dynamic_ = dynamic;
      out.push_back(std::move(sym));
    }
  }

  // The number of dynamic symbols from the GNU hash table: one past the highest index a chain
  // reaches.
  std::optional<uint64_t> gnu_hash_count(uint64_t at) const {
    auto nbuckets = reader_.u32(at);
    auto symoffset = reader_.u32(at + 4);
    auto bloom_size = reader_.u32(at + 8);
    if (!nbuckets || !symoffset || !bloom_size) return std::nullopt;
    const uint64_t buckets = at + 16 + uint64_t{*bloom_size} * reader_.word_size();
    if (!reader_.fits(buckets, uint64_t{*nbuckets} * 4)) return std::nullopt;
    uint64_t highest = 0;
    for (uint64_t i = 0; i < *nbuckets; ++i) highest = std::max<uint64_t>(highest, *reader_.u32(buckets + i * 4));
    if (highest < *symoffset) return uint64_t{*symoffset};
    const uint64_t chains = buckets + uint64_t{*nbuckets} * 4;
    for (uint64_t index = highest;; ++index) {
      auto hash = reader_.u32(chains + (index - *symoffset) * 4);
      if (!hash) return std::nullopt;
      if (*hash & 1) return index + 1;
    }
  }

  void parse_dynamic_symbols() {
    // The section, when there is one, says where the table is and how long.
    for (const auto& s : bin_.sections_) {
      if (s.type_ != Section::SHT_DYNSYM) continue;
      uint64_t strtab = 0, strsz = 0;
      if (s.link_ < bin_.sections_.size()) {
        strtab = bin_.sections_[s.link_].offset_;
        strsz = bin_.sections_[s.link_].size_;
      }
      const uint64_t entry_size = std::max<uint64_t>(s.entry_size_, symbol_entry_size());
      read_symbols(bin_.dynamic_symbols_, s.offset_, s.size_ / entry_size, entry_size, strtab, strsz, true);
      return;
    }
    // Otherwise the dynamic table locates it and a hash table counts it.
    auto symtab = dynamic_offset(TAG::SYMTAB);
    if (!symtab) return;
    uint64_t strtab = 0, strsz = 0;
    if (auto o = dynamic_offset(TAG::STRTAB)) {
      strtab = *o;
      strsz = dynamic_value(TAG::STRSZ).value_or(reader_.size() - std::min(reader_.size(), *o));
    }
    std::optional<uint64_t> count;
    if (auto hash = dynamic_offset(TAG::HASH)) {
      if (auto nchain = reader_.u32(*hash + 4)) count = *nchain;
    }
    if (!count) {
      if (auto gnu = dynamic_offset(TAG::GNU_HASH)) count = gnu_hash_count(*gnu);
    }
    if (!count) {
      uint64_t highest = 0;
      for (const Relocation& r : bin_.relocations_) {
        if (r.symbols_ == RelocationSymbols::DYNAMIC) highest = std::max<uint64_t>(highest, r.info_ + uint64_t{1});
      }
      count = highest;
    }
    const uint64_t entry_size = std::max<uint64_t>(dynamic_value(TAG::SYMENT).value_or(0), symbol_entry_size());
    read_symbols(bin_.dynamic_symbols_, *symtab, *count, entry_size, strtab, strsz, true);
  }

  void parse_static_symbols() {
    for (const auto& s : bin_.sections_) {
      if (s.type_ != Section::SHT_SYMTAB) continue;
      uint64_t strtab = 0, strsz = 0;
      if (s.link_ < bin_.sections_.size()) {
        strtab = bin_.sections_[s.link_].offset_;
        strsz = bin_.sections_[s.link_].size_;
      }
      const uint64_t entry_size = std::max<uint64_t>(s.entry_size_, symbol_entry_size());
      read_symbols(bin_.symtab_symbols_, s.offset_, s.size_ / entry_size, entry_size, strtab, strsz, false);
      return;
    }
  }

  // --- relocations -----------------------------------------------------------------------------

  // A table located by an address entry and a size entry: its file offset and byte size.
  struct Table {
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  std::optional<Table> dynamic_table(TAG address, TAG size) const {
    auto offset = dynamic_offset(address);
    auto bytes = dynamic_value(size);
    if (!offset || !bytes) return std::nullopt;
    return Table{*offset, *bytes};
  }

  RelocationSink relocation_sink() {
    return RelocationSink(bin_.relocations_, relocation_cap(), bin_, header().machine, is_64());
  }

  void read_relocations() {
    const bool object = header().file_type == E_TYPE::REL;
    if (!object && has_dynamic_) {
      RelocationSink sink = relocation_sink();
      sink.set_symbols(RelocationSymbols::DYNAMIC);
      if (read_dynamic_relocations(sink)) return;
    }
    read_section_relocations();
  }

  // Tables named by the dynamic table, in the order a loader reads them: REL/RELA, the Android
  // packed tables, RELR, then the PLT table. Returns whether the dynamic table names any.
  bool read_dynamic_relocations(RelocationSink& sink) {
    using P = Relocation::PURPOSE;
    bool any = false;
    const uint32_t relative = detail::relative_type(header().machine);

    auto plt = dynamic_table(TAG::JMPREL, TAG::PLTRELSZ);
    auto skip_plt = [&](const Table& t, uint64_t& begin, uint64_t& end) {
      begin = end = 0;
      if (plt && plt->offset >= t.offset && plt->offset - t.offset < t.size) {
        begin = plt->offset - t.offset;
        end = begin + plt->size;
      }
    };
    uint64_t begin = 0, end = 0;
    if (auto t = dynamic_table(TAG::RELA, TAG::RELASZ)) {
      any = true;
      skip_plt(*t, begin, end);
      detail::decode_fixed(reader_, t->offset, t->size, dynamic_value(TAG::RELAENT).value_or(0), true,
                           P::DYNAMIC, sink, begin, end);
    }
    if (auto t = dynamic_table(TAG::REL, TAG::RELSZ)) {
      any = true;
      skip_plt(*t, begin, end);
      detail::decode_fixed(reader_, t->offset, t->size, dynamic_value(TAG::RELENT).value_or(0), false,
                           P::DYNAMIC, sink, begin, end);
    }
    if (auto t = dynamic_table(TAG::ANDROID_REL, TAG::ANDROID_RELSZ)) {
      any = true;
      detail::decode_android_packed(reader_, t->offset, t->size, false, sink);
    }
    if (auto t = dynamic_table(TAG::ANDROID_RELA, TAG::ANDROID_RELASZ)) {
      any = true;
      detail::decode_android_packed(reader_, t->offset, t->size, true, sink);
    }
    if (auto t = dynamic_table(TAG::RELR, TAG::RELRSZ)) {
      any = true;
      detail::decode_relr(reader_, t->offset, t->size, relative, sink);
    }
    if (auto t = dynamic_table(TAG::ANDROID_RELR, TAG::ANDROID_RELRSZ)) {
      any = true;
      detail::decode_relr(reader_, t->offset, t->size, relative, sink);
    }
    if (plt) {
      any = true;
      bool rela;
      if (auto kind = dynamic_value(TAG::PLTREL)) {
        rela = *kind == static_cast<uint64_t>(TAG::RELA);
      } else {
        rela = bin_.has(TAG::RELA) || !(header().machine == 3 || header().machine == 40);
      }
      detail::decode_fixed(reader_, plt->offset, plt->size, 0, rela, P::PLTGOT, sink);
    }
    return any;
  }

  // Relocation sections: the only tables of relocatable objects, and the fallback for files
  // without a dynamic table (static executables).
  void read_section_relocations() {
    using P = Relocation::PURPOSE;
    const bool object = header().file_type == E_TYPE::REL;
    const uint32_t relative = detail::relative_type(header().machine);
    RelocationSink sink = relocation_sink();
    for (const auto& s : bin_.sections_) {
      RelocationSymbols symbols = RelocationSymbols::NONE;
      if (s.link_ != 0 && s.link_ < bin_.sections_.size()) {
        const auto link_type = bin_.sections_[s.link_].type_;
        if (link_type == Section::SHT_DYNSYM) symbols = RelocationSymbols::DYNAMIC;
        if (link_type == Section::SHT_SYMTAB) symbols = RelocationSymbols::STATIC;
      }
      sink.set_symbols(symbols);
      P purpose = object ? P::OBJECT : P::DYNAMIC;
      if (!object && s.name_.find(".plt") != std::string::npos) purpose = P::PLTGOT;
      switch (s.type_) {
        case Section::SHT_REL:
        case Section::SHT_RELA:
          detail::decode_fixed(reader_, s.offset_, s.size_, s.entry_size_, s.type_ == Section::SHT_RELA,
                               purpose, sink);
          break;
        case Section::SHT_RELR:
        case Section::SHT_ANDROID_RELR:
          detail::decode_relr(reader_, s.offset_, s.size_, relative, sink);
          break;
        case Section::SHT_ANDROID_REL:
        case Section::SHT_ANDROID_RELA:
          detail::decode_android_packed(reader_, s.offset_, s.size_, s.type_ == Section::SHT_ANDROID_RELA,
                                        sink);
          break;
        default:
          continue;
      }
    }
  }

  Binary& bin_;
  ParserConfig config_;
  Reader reader_;
  bool has_dynamic_ = false;
};

std::unique_ptr<Binary> Parser::parse(std::vector<uint8_t> data, const ParserConfig& config) {
  auto bin = std::unique_ptr<Binary>(new Binary());
  bin->file_ = std::make_shared<const std::vector<uint8_t>>(std::move(data));
  Impl impl(*bin, config);
  if (!impl.run()) return nullptr;
  return bin;
}

std::unique_ptr<Binary> Parser::parse(std::span<const uint8_t> data, const ParserConfig& config) {
  return parse(std::vector<uint8_t>(data.begin(), data.end()), config);
}

std::unique_ptr<Binary> Parser::parse(std::string_view path, const ParserConfig& config) {
  return ZUVO::detail::parse_file<Parser>(path, config);
}

}  // namespace ZUVO::ELF
