// PE headers and sections, and the order in which the optional tables are read.
#include <algorithm>
#include <limits>

#include "common/checked_reader.hpp"
#include "common/file_bytes.hpp"
#include "pe/readers.hpp"
#include "zuvo/pe.hpp"

namespace ZUVO::PE {

namespace {

constexpr uint16_t kDosMagic = 0x5A4D;        // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint64_t kCoffHeaderSize = 20;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kSymbolSize = 18;
constexpr uint64_t kFixedOptional32 = 96;   // optional header before the data directories
constexpr uint64_t kFixedOptional64 = 112;

// Where the COFF header starts, after checking the DOS header and the PE signature.
std::optional<uint64_t> coff_header_offset(const detail::CheckedReader& r) {
  auto magic = r.get<uint16_t>(0);
  if (!magic || *magic != kDosMagic) return std::nullopt;
  auto lfanew = r.get<uint32_t>(0x3C);
  if (!lfanew) return std::nullopt;
  auto sig = r.get<uint32_t>(*lfanew);
  if (!sig || *sig != kPeSignature) return std::nullopt;
  return uint64_t{*lfanew} + 4;
}

}  // namespace

bool is_known_machine(uint16_t machine) {
  switch (MACHINE_TYPES(machine)) {
    case MACHINE_TYPES::I386: case MACHINE_TYPES::R4000: case MACHINE_TYPES::WCEMIPSV2:
    case MACHINE_TYPES::SH3: case MACHINE_TYPES::SH4: case MACHINE_TYPES::ARM:
    case MACHINE_TYPES::THUMB: case MACHINE_TYPES::ARMNT: case MACHINE_TYPES::POWERPC:
    case MACHINE_TYPES::IA64: case MACHINE_TYPES::MIPS16: case MACHINE_TYPES::EBC:
    case MACHINE_TYPES::RISCV32: case MACHINE_TYPES::RISCV64: case MACHINE_TYPES::LOONGARCH64:
    case MACHINE_TYPES::AMD64: case MACHINE_TYPES::ARM64EC: case MACHINE_TYPES::ARM64X:
    case MACHINE_TYPES::ARM64:
      return true;
    case MACHINE_TYPES::UNKNOWN:
      break;
  }
  return false;
}

bool is_pe(const BinaryStream& stream) {
  detail::CheckedReader r(stream);
  auto coff = coff_header_offset(r);
  if (!coff) return false;
  auto opt_size = r.get<uint16_t>(*coff + 16);
  if (!opt_size || *opt_size < 2) return false;
  auto magic = r.get<uint16_t>(*coff + kCoffHeaderSize);
  if (!magic) return false;
  if (*magic == uint16_t(PE_TYPE::PE32)) return *opt_size >= kFixedOptional32 && r.contains(*coff + kCoffHeaderSize, kFixedOptional32);
  if (*magic == uint16_t(PE_TYPE::PE32_PLUS)) return *opt_size >= kFixedOptional64 && r.contains(*coff + kCoffHeaderSize, kFixedOptional64);
  return false;
}

bool is_pe(std::string_view path) {
  auto stream = FileStream::from_file(path);
  return stream && is_pe(*stream);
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
  Parser parser(stream, config);
  parser.bin_.reset(new Binary());
  parser.bin_->original_size_ = stream.size();
  if (!parser.parse_headers()) return nullptr;
  parser.parse_sections();
  if (config.parse_exports) parser.parse_exports();
  if (config.parse_imports) parser.parse_imports();
  if (config.parse_reloc) parser.parse_relocations();
  if (config.parse_rsrc) parser.parse_resources();
  if (config.parse_signature) parser.parse_certificates();
  // The load configuration first: a hybrid image's code map says which exception records are ARM64.
  parser.parse_load_configuration();
  if (config.parse_exceptions) parser.parse_exceptions();
  return std::move(parser.bin_);
}

uint32_t Parser::limit(uint64_t count) const {
  const uint64_t cap = config_.max_entries ? *config_.max_entries : std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(std::min(count, cap));
}

bool Parser::parse_headers() {
  if (!is_pe(stream_)) return false;
  detail::CheckedReader r(stream_);
  Binary& b = *bin_;

  DosHeader& d = b.dos_header_;
  uint16_t* dos_words[] = {&d.magic, &d.used_bytes_in_last_page, &d.file_size_in_pages,
                           &d.numberof_relocation, &d.header_size_in_paragraphs,
                           &d.minimum_extra_paragraphs, &d.maximum_extra_paragraphs,
                           &d.initial_relative_ss, &d.initial_sp, &d.checksum, &d.initial_ip,
                           &d.initial_relative_cs, &d.addressof_relocation_table, &d.overlay_number};
  for (size_t i = 0; i < std::size(dos_words); ++i) r.read(i * 2, *dos_words[i]);
  r.read(0x24, d.oem_id);
  r.read(0x26, d.oem_info);
  r.read(0x3C, d.addressof_new_exeheader);

  const uint64_t coff = uint64_t{d.addressof_new_exeheader} + 4;
  Header& h = b.header_;
  uint16_t machine = 0;
  if (!r.read(coff, machine)) return false;
  h.machine = MACHINE_TYPES(machine);
  r.read(coff + 2, h.numberof_sections);
  r.read(coff + 4, h.time_date_stamp);
  r.read(coff + 8, h.pointerto_symbol_table);
  r.read(coff + 12, h.numberof_symbols);
  r.read(coff + 16, h.sizeof_optional_header);
  r.read(coff + 18, h.characteristics);

  const uint64_t o = coff + kCoffHeaderSize;
  OptionalHeader& oh = b.optional_header_;
  uint16_t magic = 0;
  r.read(o, magic);
  oh.magic = PE_TYPE(magic);
  const bool is64 = oh.magic == PE_TYPE::PE32_PLUS;
  r.read(o + 2, oh.major_linker_version);
  r.read(o + 3, oh.minor_linker_version);
  r.read(o + 4, oh.sizeof_code);
  r.read(o + 8, oh.sizeof_initialized_data);
  r.read(o + 12, oh.sizeof_uninitialized_data);
  r.read(o + 16, oh.addressof_entrypoint);
  r.read(o + 20, oh.baseof_code);
  uint64_t p = o + 24;
  if (is64) {
    r.read(p, oh.imagebase);
    p += 8;
  } else {
    r.read(p, oh.baseof_data);
    uint32_t base = 0;
    r.read(p + 4, base);
    oh.imagebase = base;
    p += 8;
  }
  r.read(p, oh.section_alignment);
  r.read(p + 4, oh.file_alignment);
  r.read(p + 8, oh.major_operating_system_version);
  r.read(p + 10, oh.minor_operating_system_version);
  r.read(p + 12, oh.major_image_version);
  r.read(p + 14, oh.minor_image_version);
  r.read(p + 16, oh.major_subsystem_version);
  r.read(p + 18, oh.minor_subsystem_version);
  r.read(p + 20, oh.win32_version_value);
  r.read(p + 24, oh.sizeof_image);
  r.read(p + 28, oh.sizeof_headers);
  r.read(p + 32, oh.checksum);
  r.read(p + 36, oh.subsystem);
  r.read(p + 38, oh.dll_characteristics);
  p += 40;
  uint64_t* sizes[] = {&oh.sizeof_stack_reserve, &oh.sizeof_stack_commit, &oh.sizeof_heap_reserve,
                       &oh.sizeof_heap_commit};
  for (uint64_t* field : sizes) {
    if (is64) {
      r.read(p, *field);
      p += 8;
    } else {
      uint32_t v = 0;
      r.read(p, v);
      *field = v;
      p += 4;
    }
  }
  r.read(p, oh.loader_flags);
  r.read(p + 4, oh.numberof_rva_and_size);
  p += 8;

  // The directories the header declares, limited by the optional header's size and the file.
  const uint64_t fixed = is64 ? kFixedOptional64 : kFixedOptional32;
  const uint64_t room = h.sizeof_optional_header > fixed ? (h.sizeof_optional_header - fixed) / 8 : 0;
  const uint64_t count = std::min<uint64_t>({oh.numberof_rva_and_size, room,
                                             DataDirectory::MAX_DATA_DIRECTORIES});
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t rva = 0, size = 0;
    if (!r.read(p + i * 8, rva) || !r.read(p + i * 8 + 4, size)) break;
    b.data_directories_.emplace_back(DataDirectory::TYPES(i), rva, size);
  }
  return true;
}

void Parser::parse_sections() {
  detail::CheckedReader r(stream_);
  Binary& b = *bin_;
  const uint64_t table = uint64_t{b.dos_header_.addressof_new_exeheader} + 4 + kCoffHeaderSize +
                         b.header_.sizeof_optional_header;
  // String table for "/N" long names (present in images produced by some toolchains).
  const uint64_t strtab = uint64_t{b.header_.pointerto_symbol_table} +
                          uint64_t{b.header_.numberof_symbols} * kSymbolSize;
  const uint64_t count = std::min<uint64_t>(b.header_.numberof_sections,
                                            r.size() > table ? (r.size() - table) / kSectionHeaderSize : 0);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = table + i * kSectionHeaderSize;
    Section s;
    s.name = r.fixed_string(at, 8);
    r.read(at + 8, s.virtual_size);
    r.read(at + 12, s.virtual_address);
    r.read(at + 16, s.sizeof_raw_data);
    r.read(at + 20, s.pointerto_raw_data);
    r.read(at + 24, s.pointerto_relocation);
    r.read(at + 28, s.pointerto_line_numbers);
    r.read(at + 32, s.numberof_relocations);
    r.read(at + 34, s.numberof_line_numbers);
    r.read(at + 36, s.characteristics);
    if (s.name.size() > 1 && s.name[0] == '/' && b.header_.pointerto_symbol_table != 0) {
      uint64_t index = 0;
      bool digits = true;
      for (size_t k = 1; k < s.name.size(); ++k) {
        if (s.name[k] < '0' || s.name[k] > '9') digits = false;
        else index = index * 10 + uint64_t(s.name[k] - '0');
      }
      if (digits && index >= 4) {
        std::string long_name = r.cstring(strtab + index, 1024);
        if (!long_name.empty()) s.name = std::move(long_name);
      }
    }
    if (s.pointerto_raw_data < r.size()) {
      s.file_size_ = static_cast<uint32_t>(std::min<uint64_t>(s.sizeof_raw_data, r.size() - s.pointerto_raw_data));
    }
    b.sections_.push_back(std::move(s));
  }
}

void Parser::parse_exceptions() {
  detail::CheckedReader r(stream_);
  ExceptionReader reader(*bin_, r, limit(std::numeric_limits<uint64_t>::max()));
  bin_->exceptions_ = reader.read();
}

void Parser::parse_load_configuration() {
  detail::CheckedReader r(stream_);
  LoadConfigurationReader reader(*bin_, r, limit(std::numeric_limits<uint64_t>::max()),
                                 config_.parse_arm64x);
  bin_->load_config_ = reader.read();
}

}  // namespace ZUVO::PE
