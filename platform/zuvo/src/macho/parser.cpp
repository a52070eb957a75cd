// Mach-O: the fat container, and per slice the header, load commands, segments with sections,
// the symbol table, libraries and the entry point.
#include <algorithm>
#include <limits>

#include "common/checked_reader.hpp"
#include "common/file_bytes.hpp"
#include "zuvo/macho.hpp"

namespace ZUVO::MachO {

namespace {

constexpr uint32_t kMagic32 = 0xFEEDFACE;
constexpr uint32_t kMagic64 = 0xFEEDFACF;
constexpr uint32_t kCigam32 = 0xCEFAEDFE;
constexpr uint32_t kCigam64 = 0xCFFAEDFE;
constexpr uint32_t kFatMagic = 0xCAFEBABE;
constexpr uint32_t kFatMagic64 = 0xCAFEBABF;
// Real fat files hold a handful of slices; Java class files share the magic and carry their
// version (at least 45) where the slice count would be.
constexpr uint32_t kMaxFatArchs = 32;
constexpr size_t kMaxName = 4096;

struct ThinKind {
  bool is64;
  bool big_endian;
};

std::optional<ThinKind> thin_kind(const detail::CheckedReader& r, uint64_t at) {
  auto magic = r.get<uint32_t>(at);  // read little-endian: the stored bytes decide the order
  if (!magic) return std::nullopt;
  switch (*magic) {
    case kMagic32: return ThinKind{false, false};
    case kMagic64: return ThinKind{true, false};
    case kCigam32: return ThinKind{false, true};
    case kCigam64: return ThinKind{true, true};
    default: return std::nullopt;
  }
}

struct Slice {
  uint64_t offset;
  uint64_t size;
};

bool plausible_thin(const detail::CheckedReader& le, uint64_t offset, uint64_t size) {
  auto kind = thin_kind(le, offset);
  if (!kind) return false;
  detail::CheckedReader r(le, kind->big_endian);
  const uint64_t header = kind->is64 ? 32 : 28;
  uint32_t ncmds = 0, sizeofcmds = 0;
  if (!r.read(offset + 16, ncmds) || !r.read(offset + 20, sizeofcmds)) return false;
  if (size < header || sizeofcmds > size - header) return false;
  return uint64_t{ncmds} * 8 <= sizeofcmds;
}

// The slices of a fat file, or nothing when the header is not a plausible fat header.
std::optional<std::vector<Slice>> fat_slices(const detail::CheckedReader& le) {
  detail::CheckedReader be(le, true);
  auto magic = be.get<uint32_t>(0);
  if (!magic || (*magic != kFatMagic && *magic != kFatMagic64)) return std::nullopt;
  const bool fat64 = *magic == kFatMagic64;
  auto count = be.get<uint32_t>(4);
  if (!count || *count == 0 || *count > kMaxFatArchs) return std::nullopt;
  const uint64_t entry = fat64 ? 32 : 20;
  std::vector<Slice> slices;
  for (uint64_t i = 0; i < *count; ++i) {
    const uint64_t at = 8 + i * entry;
    Slice s{};
    if (fat64) {
      if (!be.read(at + 8, s.offset) || !be.read(at + 16, s.size)) return std::nullopt;
    } else {
      uint32_t off = 0, size = 0;
      if (!be.read(at + 8, off) || !be.read(at + 12, size)) return std::nullopt;
      s.offset = off;
      s.size = size;
    }
    if (!le.contains(s.offset, s.size)) return std::nullopt;
    slices.push_back(s);
  }
  return slices;
}

}  // namespace

// Reads one thin Mach-O image held in `data`.
class SliceParser {
public:
  SliceParser(std::span<const uint8_t> data, const ParserConfig& config)
      : stream_(data), config_(config), le_(stream_) {}

  std::unique_ptr<Binary> parse(uint64_t fat_offset);

private:
  void parse_commands();
  void parse_segment(const LoadCommand& lc);
  void parse_symtab(const LoadCommand& lc);
  void parse_dylib(const LoadCommand& lc);
  void parse_thread(const LoadCommand& lc);
  std::string command_string(const LoadCommand& lc, uint64_t field) const;
  uint64_t cap() const {
    return config_.max_entries ? *config_.max_entries : std::numeric_limits<uint32_t>::max();
  }

  SpanStream stream_;
  const ParserConfig& config_;
  detail::CheckedReader le_;
  std::optional<detail::CheckedReader> r_;
  std::unique_ptr<Binary> bin_;
};

std::unique_ptr<Binary> SliceParser::parse(uint64_t fat_offset) {
  if (!plausible_thin(le_, 0, stream_.size())) return nullptr;
  auto kind = thin_kind(le_, 0);
  r_.emplace(stream_, kind->big_endian);
  const detail::CheckedReader& r = *r_;
  bin_.reset(new Binary());
  bin_->fat_offset_ = fat_offset;
  bin_->size_ = stream_.size();
  Header& h = bin_->header_;
  h.is_64 = kind->is64;
  h.is_big_endian = kind->big_endian;
  le_.read(0, h.magic);
  int32_t cpu = 0;
  uint32_t file_type = 0;
  r.read(4, cpu);
  h.cpu_type = Header::CPU_TYPE(cpu);
  r.read(8, h.cpu_subtype);
  r.read(12, file_type);
  h.file_type = Header::FILE_TYPE(file_type);
  r.read(16, h.nb_cmds);
  r.read(20, h.sizeof_cmds);
  r.read(24, h.flags);
  if (h.is_64) r.read(28, h.reserved);
  parse_commands();
  return std::move(bin_);
}

void SliceParser::parse_commands() {
  const detail::CheckedReader& r = *r_;
  const Header& h = bin_->header_;
  const uint64_t first = h.is_64 ? 32 : 28;
  const uint64_t end = first + h.sizeof_cmds;  // checked against the slice by plausible_thin
  uint64_t at = first;
  const uint64_t count = std::min<uint64_t>(h.nb_cmds, cap());
  for (uint64_t i = 0; i < count && at + 8 <= end; ++i) {
    LoadCommand lc;
    lc.offset = at;
    r.read(at, lc.command);
    r.read(at + 4, lc.size);
    // A command is at least its 8-byte header and ends inside the command area; anything else
    // ends the walk (it also guarantees progress).
    if (lc.size < 8 || lc.size > end - at) break;
    bin_->commands_.push_back(lc);
    switch (lc.command) {
      case LC::SEGMENT:
      case LC::SEGMENT_64:
        parse_segment(lc);
        break;
      case LC::SYMTAB:
        if (config_.parse_symbols) parse_symtab(lc);
        break;
      case LC::LOAD_DYLIB:
      case LC::LOAD_WEAK_DYLIB:
      case LC::REEXPORT_DYLIB:
      case LC::LAZY_LOAD_DYLIB:
      case LC::LOAD_UPWARD_DYLIB:
      case LC::ID_DYLIB:
        parse_dylib(lc);
        break;
      case LC::LOAD_DYLINKER:
        bin_->dylinker_ = command_string(lc, 8);
        break;
      case LC::RPATH:
        bin_->rpaths_.push_back(command_string(lc, 8));
        break;
      case LC::MAIN:
        if (lc.size >= 24) {
          MainCommand m;
          r.read(at + 8, m.entrypoint);
          r.read(at + 16, m.stack_size);
          bin_->main_ = m;
        }
        break;
      case LC::THREAD:
      case LC::UNIXTHREAD:
        if (!bin_->thread_) parse_thread(lc);
        break;
      case LC::UUID:
        if (lc.size >= 24) {
          if (auto raw = r.bytes(at + 8, 16)) {
            std::array<uint8_t, 16> uuid{};
            std::copy(raw->begin(), raw->end(), uuid.begin());
            bin_->uuid_ = uuid;
          }
        }
        break;
      default:
        break;
    }
    at += lc.size;
  }
}

std::string SliceParser::command_string(const LoadCommand& lc, uint64_t field) const {
  uint32_t rel = 0;
  if (!r_->read(lc.offset + field, rel) || rel >= lc.size) return {};
  return r_->fixed_string(lc.offset + rel, std::min<size_t>(lc.size - rel, kMaxName));
}

void SliceParser::parse_segment(const LoadCommand& lc) {
  const detail::CheckedReader& r = *r_;
  const bool is64 = lc.command == LC::SEGMENT_64;
  const uint64_t header = is64 ? 72 : 56;
  const uint64_t section_size = is64 ? 80 : 68;
  if (lc.size < header) return;
  const uint64_t at = lc.offset;
  SegmentCommand seg;
  seg.name = r.fixed_string(at + 8, 16);
  if (is64) {
    r.read(at + 24, seg.virtual_address);
    r.read(at + 32, seg.virtual_size);
    r.read(at + 40, seg.file_offset);
    r.read(at + 48, seg.file_size);
    r.read(at + 56, seg.max_protection);
    r.read(at + 60, seg.init_protection);
    r.read(at + 64, seg.nb_sections);
    r.read(at + 68, seg.flags);
  } else {
    uint32_t v[4] = {};
    for (int k = 0; k < 4; ++k) r.read(at + 24 + k * 4, v[k]);
    seg.virtual_address = v[0];
    seg.virtual_size = v[1];
    seg.file_offset = v[2];
    seg.file_size = v[3];
    r.read(at + 40, seg.max_protection);
    r.read(at + 44, seg.init_protection);
    r.read(at + 48, seg.nb_sections);
    r.read(at + 52, seg.flags);
  }
  const uint64_t n = std::min<uint64_t>({seg.nb_sections, (lc.size - header) / section_size, cap()});
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t s_at = at + header + i * section_size;
    Section s;
    s.name = r.fixed_string(s_at, 16);
    s.segment_name = r.fixed_string(s_at + 16, 16);
    uint64_t p = s_at + 32;
    if (is64) {
      r.read(p, s.address);
      r.read(p + 8, s.size);
      p += 16;
    } else {
      uint32_t addr = 0, size = 0;
      r.read(p, addr);
      r.read(p + 4, size);
      s.address = addr;
      s.size = size;
      p += 8;
    }
    r.read(p, s.offset);
    r.read(p + 4, s.alignment);
    r.read(p + 8, s.relocation_offset);
    r.read(p + 12, s.numberof_relocations);
    r.read(p + 16, s.flags);
    r.read(p + 20, s.reserved1);
    r.read(p + 24, s.reserved2);
    if (is64) r.read(p + 28, s.reserved3);
    seg.sections.push_back(std::move(s));
  }
  bin_->segments_.push_back(std::move(seg));
}

void SliceParser::parse_symtab(const LoadCommand& lc) {
  const detail::CheckedReader& r = *r_;
  if (lc.size < 24) return;
  uint32_t symoff = 0, nsyms = 0, stroff = 0, strsize = 0;
  r.read(lc.offset + 8, symoff);
  r.read(lc.offset + 12, nsyms);
  r.read(lc.offset + 16, stroff);
  r.read(lc.offset + 20, strsize);
  const bool is64 = bin_->header_.is_64;
  const uint64_t entry = is64 ? 16 : 12;
  if (symoff >= r.size()) return;
  const uint64_t n = std::min<uint64_t>({nsyms, (r.size() - symoff) / entry, cap()});
  // The string table as far as the slice holds it.
  const uint64_t str_end = stroff < r.size() ? std::min<uint64_t>(uint64_t{stroff} + strsize, r.size()) : 0;
  // Names of many symbols may point at the same long string; bound what they add up to.
  uint64_t name_budget = r.size() * 4 + 65536;
  bin_->symbols_.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t at = symoff + i * entry;
    Symbol sym;
    uint32_t strx = 0;
    r.read(at, strx);
    r.read(at + 4, sym.type);
    r.read(at + 5, sym.numberof_sections);
    r.read(at + 6, sym.description);
    if (is64) {
      r.read(at + 8, sym.value);
    } else {
      uint32_t v = 0;
      r.read(at + 8, v);
      sym.value = v;
    }
    const uint64_t name_at = uint64_t{stroff} + strx;
    if (strx != 0 && name_at < str_end) {
      const size_t max = static_cast<size_t>(std::min<uint64_t>({str_end - name_at, kMaxName, name_budget}));
      sym.name = r.cstring(name_at, max);
      name_budget -= sym.name.size();
    }
    bin_->symbols_.push_back(std::move(sym));
  }
}

void SliceParser::parse_dylib(const LoadCommand& lc) {
  if (lc.size < 24) return;
  DylibCommand d;
  d.command = lc.command;
  d.name = command_string(lc, 8);
  r_->read(lc.offset + 12, d.timestamp);
  r_->read(lc.offset + 16, d.current_version);
  r_->read(lc.offset + 20, d.compatibility_version);
  if (lc.command == LC::ID_DYLIB) {
    bin_->id_dylib_ = std::move(d);
  } else {
    bin_->libraries_.push_back(std::move(d));
  }
}

void SliceParser::parse_thread(const LoadCommand& lc) {
  const detail::CheckedReader& r = *r_;
  if (lc.size < 16) return;
  ThreadCommand t;
  t.command = lc.command;
  r.read(lc.offset + 8, t.flavor);
  r.read(lc.offset + 12, t.count);
  const uint64_t bytes = std::min<uint64_t>(uint64_t{t.count} * 4, lc.size - 16);
  if (auto raw = r.bytes(lc.offset + 16, bytes)) t.state = std::move(*raw);
  // Position of the program counter in the state of the usual flavors.
  const uint64_t state = lc.offset + 16;
  auto pc32 = [&](uint64_t index) {
    uint32_t v = 0;
    if ((index + 1) * 4 <= bytes) r.read(state + index * 4, v);
    return uint64_t{v};
  };
  auto pc64 = [&](uint64_t index) {
    uint64_t v = 0;
    if ((index + 1) * 8 <= bytes) r.read(state + index * 8, v);
    return v;
  };
  switch (bin_->header_.cpu_type) {
    case Header::CPU_TYPE::X86:
      if (t.flavor == 1) t.pc = pc32(10);  // eip
      break;
    case Header::CPU_TYPE::X86_64:
      if (t.flavor == 4) t.pc = pc64(16);  // rip
      break;
    case Header::CPU_TYPE::ARM:
      if (t.flavor == 1) t.pc = pc32(15);  // r15
      break;
    case Header::CPU_TYPE::ARM64:
    case Header::CPU_TYPE::ARM64_32:
      if (t.flavor == 6) t.pc = pc64(32);  // x0-x28, fp, lr, sp, pc
      break;
    case Header::CPU_TYPE::POWERPC:
      if (t.flavor == 1) t.pc = pc32(0);  // srr0
      break;
    case Header::CPU_TYPE::POWERPC64:
      if (t.flavor == 5) t.pc = pc64(0);
      break;
    default:
      break;
  }
  bin_->thread_ = std::move(t);
}

// --- Binary ------------------------------------------------------------------------------------

uint64_t Binary::imagebase() const {
  const SegmentCommand* text = get_segment("__TEXT");
  return text ? text->virtual_address : 0;
}

const SegmentCommand* Binary::get_segment(std::string_view name) const {
  for (const auto& s : segments_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::vector<const Section*> Binary::sections() const {
  std::vector<const Section*> out;
  for (const auto& seg : segments_) {
    for (const auto& s : seg.sections) out.push_back(&s);
  }
  return out;
}

const Section* Binary::get_section(std::string_view segment, std::string_view name) const {
  for (const auto& seg : segments_) {
    for (const auto& s : seg.sections) {
      if (s.segment_name == segment && s.name == name) return &s;
    }
  }
  return nullptr;
}

const SegmentCommand* Binary::segment_from_offset(uint64_t offset) const {
  for (const auto& s : segments_) {
    if (s.file_size != 0 && offset >= s.file_offset && offset - s.file_offset < s.file_size) return &s;
  }
  return nullptr;
}

const SegmentCommand* Binary::segment_from_virtual_address(uint64_t address) const {
  for (const auto& s : segments_) {
    if (address >= s.virtual_address && address - s.virtual_address < s.virtual_size) return &s;
  }
  return nullptr;
}

uint64_t Binary::entrypoint() const {
  if (main_) {
    if (const SegmentCommand* seg = segment_from_offset(main_->entrypoint)) {
      return seg->virtual_address + (main_->entrypoint - seg->file_offset);
    }
    return imagebase() + main_->entrypoint;
  }
  return thread_ ? thread_->pc : 0;
}

// --- FatBinary -----------------------------------------------------------------------------------

std::unique_ptr<Binary> FatBinary::take(size_t index) {
  if (index >= binaries_.size()) return nullptr;
  return std::move(binaries_[index]);
}

std::unique_ptr<Binary> FatBinary::take(Header::CPU_TYPE cpu) {
  for (auto& bin : binaries_) {
    if (bin && bin->header().cpu_type == cpu) return std::move(bin);
  }
  return nullptr;
}

// --- probes and entry points ----------------------------------------------------------------------

bool is_fat(const BinaryStream& stream) {
  detail::CheckedReader le(stream);
  auto slices = fat_slices(le);
  if (!slices) return false;
  for (const Slice& s : *slices) {
    if (!plausible_thin(le, s.offset, s.size)) return false;
  }
  return true;
}

bool is_macho(const BinaryStream& stream) {
  detail::CheckedReader le(stream);
  return plausible_thin(le, 0, stream.size()) || is_fat(stream);
}

bool is_macho(std::string_view path) {
  auto stream = FileStream::from_file(path);
  return stream && is_macho(*stream);
}

std::unique_ptr<FatBinary> Parser::parse(std::string_view path, const ParserConfig& config) {
  return detail::parse_file<Parser>(path, config);
}

std::unique_ptr<FatBinary> Parser::parse(std::vector<uint8_t> data, const ParserConfig& config) {
  return parse(std::span<const uint8_t>(data), config);
}

std::unique_ptr<FatBinary> Parser::parse(std::span<const uint8_t> data, const ParserConfig& config) {
  SpanStream whole(data);
  detail::CheckedReader le(whole);
  std::vector<std::unique_ptr<Binary>> binaries;
  if (plausible_thin(le, 0, data.size())) {
    if (auto bin = SliceParser(data, config).parse(0)) binaries.push_back(std::move(bin));
  } else if (auto slices = fat_slices(le)) {
    for (const Slice& s : *slices) {
      auto bytes = data.subspan(static_cast<size_t>(s.offset), static_cast<size_t>(s.size));
      if (auto bin = SliceParser(bytes, config).parse(s.offset)) binaries.push_back(std::move(bin));
    }
  }
  if (binaries.empty()) return nullptr;
  return std::make_unique<FatBinary>(std::move(binaries));
}

}  // namespace ZUVO::MachO
