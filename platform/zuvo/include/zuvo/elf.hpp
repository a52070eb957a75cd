#pragma once
// ELF files: header, segments, sections, dynamic entries, symbols and relocations from every
// table a dynamic linker or a static linker reads.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zuvo/binary.hpp"
#include "zuvo/result.hpp"
#include "zuvo/stream.hpp"

namespace ZUVO::ELF {

class Binary;
class Symbol;
namespace detail {
class RelocationSink;
// Which of the file's symbol tables a relocation's symbol index refers to.
enum class RelocationSymbols : uint8_t { NONE = 0, DYNAMIC = 1, STATIC = 2 };
}  // namespace detail

// e_machine values the library knows by name. Any other value is carried as is.
enum class ARCH : uint32_t {
  NONE = 0,
  I386 = 3,
  ARM = 40,
  X86_64 = 62,
  AARCH64 = 183,
};

enum class ELF_CLASS : uint8_t { NONE = 0, ELF32 = 1, ELF64 = 2 };
enum class ELF_DATA : uint8_t { NONE = 0, LSB = 1, MSB = 2 };

// e_type values.
enum class E_TYPE : uint16_t { NONE = 0, REL = 1, EXEC = 2, DYN = 3, CORE = 4 };

struct Header {
  ELF_CLASS identity_class = ELF_CLASS::NONE;
  ELF_DATA identity_data = ELF_DATA::NONE;
  uint8_t identity_version = 0;
  uint8_t identity_os_abi = 0;
  uint8_t identity_abi_version = 0;
  E_TYPE file_type = E_TYPE::NONE;
  uint16_t machine = 0;  // raw e_machine
  uint32_t object_file_version = 0;
  uint64_t entrypoint = 0;
  uint64_t program_header_offset = 0;
  uint64_t section_header_offset = 0;
  uint32_t processor_flags = 0;
  uint16_t header_size = 0;
  uint16_t program_header_size = 0;
  uint32_t numberof_segments = 0;  // after the PN_XNUM escape is resolved
  uint16_t section_header_size = 0;
  uint32_t numberof_sections = 0;  // after the SHN_UNDEF escape is resolved
  uint32_t section_name_table_idx = 0;

  ARCH architecture() const { return static_cast<ARCH>(machine); }
  bool is_64() const { return identity_class == ELF_CLASS::ELF64; }
};

class Segment {
public:
  // p_type values the library looks at.
  static constexpr uint64_t PT_NULL = 0;
  static constexpr uint64_t PT_LOAD = 1;
  static constexpr uint64_t PT_DYNAMIC = 2;
  static constexpr uint64_t PT_INTERP = 3;
  static constexpr uint64_t PT_NOTE = 4;
  static constexpr uint64_t PT_PHDR = 6;
  static constexpr uint64_t PT_TLS = 7;
  // p_flags bits.
  static constexpr uint32_t PF_X = 1;
  static constexpr uint32_t PF_W = 2;
  static constexpr uint32_t PF_R = 4;

  uint64_t type() const { return type_; }
  uint32_t flags() const { return flags_; }
  uint64_t file_offset() const { return file_offset_; }
  uint64_t virtual_address() const { return virtual_address_; }
  uint64_t physical_address() const { return physical_address_; }
  uint64_t physical_size() const { return physical_size_; }  // p_filesz
  uint64_t virtual_size() const { return virtual_size_; }    // p_memsz
  uint64_t alignment() const { return alignment_; }

  bool is_load() const { return type_ == PT_LOAD; }
  bool has(uint32_t flag) const { return (flags_ & flag) != 0; }
  // Whether `address` lies in [virtual_address, virtual_address + virtual_size).
  bool contains_address(uint64_t address) const;

  // The segment's bytes that are present in the file (p_filesz, cut at the end of the file);
  // empty when it has none.
  std::span<const uint8_t> content() const { return content_; }
  // A stream over content(), positioned at 0, swapping multi-byte values of a file whose byte
  // order differs from the machine's; null when the segment has no bytes in the file. The stream
  // shares ownership of the file's bytes, so it may outlive the Binary.
  std::unique_ptr<SpanStream> stream() const;

private:
  friend class Parser;
  uint64_t type_ = 0;
  uint32_t flags_ = 0;
  uint64_t file_offset_ = 0;
  uint64_t virtual_address_ = 0;
  uint64_t physical_address_ = 0;
  uint64_t physical_size_ = 0;
  uint64_t virtual_size_ = 0;
  uint64_t alignment_ = 0;
  bool swap_ = false;
  std::shared_ptr<const std::vector<uint8_t>> file_;
  std::span<const uint8_t> content_;
};

class Section {
public:
  // sh_type values the library looks at.
  static constexpr uint32_t SHT_NULL = 0;
  static constexpr uint32_t SHT_PROGBITS = 1;
  static constexpr uint32_t SHT_SYMTAB = 2;
  static constexpr uint32_t SHT_STRTAB = 3;
  static constexpr uint32_t SHT_RELA = 4;
  static constexpr uint32_t SHT_HASH = 5;
  static constexpr uint32_t SHT_DYNAMIC = 6;
  static constexpr uint32_t SHT_NOTE = 7;
  static constexpr uint32_t SHT_NOBITS = 8;
  static constexpr uint32_t SHT_REL = 9;
  static constexpr uint32_t SHT_DYNSYM = 11;
  static constexpr uint32_t SHT_RELR = 19;
  static constexpr uint32_t SHT_ANDROID_REL = 0x60000001;
  static constexpr uint32_t SHT_ANDROID_RELA = 0x60000002;
  static constexpr uint32_t SHT_ANDROID_RELR = 0x6fffff00;
  static constexpr uint64_t SHF_ALLOC = 2;

  const std::string& name() const { return name_; }
  uint32_t type() const { return type_; }
  uint64_t flags() const { return flags_; }
  uint64_t virtual_address() const { return address_; }
  uint64_t address() const { return address_; }
  uint64_t offset() const { return offset_; }
  uint64_t size() const { return size_; }
  uint32_t link() const { return link_; }
  uint32_t information() const { return info_; }
  uint64_t alignment() const { return alignment_; }
  uint64_t entry_size() const { return entry_size_; }

private:
  friend class Parser;
  std::string name_;
  uint32_t name_offset_ = 0;
  uint32_t type_ = 0;
  uint64_t flags_ = 0;
  uint64_t address_ = 0;
  uint64_t offset_ = 0;
  uint64_t size_ = 0;
  uint32_t link_ = 0;
  uint32_t info_ = 0;
  uint64_t alignment_ = 0;
  uint64_t entry_size_ = 0;
};

class DynamicEntry {
public:
  enum class TAG : uint64_t {
    DT_NULL_ = 0,
    NEEDED = 1,
    PLTRELSZ = 2,
    PLTGOT = 3,
    HASH = 4,
    STRTAB = 5,
    SYMTAB = 6,
    RELA = 7,
    RELASZ = 8,
    RELAENT = 9,
    STRSZ = 10,
    SYMENT = 11,
    INIT = 12,
    FINI = 13,
    SONAME = 14,
    RPATH = 15,
    SYMBOLIC = 16,
    REL = 17,
    RELSZ = 18,
    RELENT = 19,
    PLTREL = 20,
    DEBUG_TAG = 21,
    TEXTREL = 22,
    JMPREL = 23,
    BIND_NOW = 24,
    INIT_ARRAY = 25,
    FINI_ARRAY = 26,
    INIT_ARRAYSZ = 27,
    FINI_ARRAYSZ = 28,
    RUNPATH = 29,
    FLAGS = 30,
    PREINIT_ARRAY = 32,
    PREINIT_ARRAYSZ = 33,
    SYMTAB_SHNDX = 34,
    RELRSZ = 35,
    RELR = 36,
    RELRENT = 37,
    ANDROID_REL = 0x6000000f,
    ANDROID_RELSZ = 0x60000010,
    ANDROID_RELA = 0x60000011,
    ANDROID_RELASZ = 0x60000012,
    GNU_HASH = 0x6ffffef5,
    ANDROID_RELR = 0x6fffe000,
    ANDROID_RELRSZ = 0x6fffe001,
    ANDROID_RELRENT = 0x6fffe003,
    RELACOUNT = 0x6ffffff9,
    RELCOUNT = 0x6ffffffa,
    FLAGS_1 = 0x6ffffffb,
    VERSYM = 0x6ffffff0,
    VERDEF = 0x6ffffffc,
    VERDEFNUM = 0x6ffffffd,
    VERNEED = 0x6ffffffe,
    VERNEEDNUM = 0x6fffffff,
  };

  DynamicEntry() = default;
  DynamicEntry(TAG tag, uint64_t value) : tag_(tag), value_(value) {}

  TAG tag() const { return tag_; }
  uint64_t value() const { return value_; }

private:
  TAG tag_ = TAG::DT_NULL_;
  uint64_t value_ = 0;
};

class Symbol {
public:
  // st_info type and binding values, and the special section indexes.
  static constexpr uint8_t STT_NOTYPE = 0;
  static constexpr uint8_t STT_OBJECT = 1;
  static constexpr uint8_t STT_FUNC = 2;
  static constexpr uint8_t STT_SECTION = 3;
  static constexpr uint8_t STT_FILE = 4;
  static constexpr uint8_t STT_TLS = 6;
  static constexpr uint8_t STT_GNU_IFUNC = 10;
  static constexpr uint8_t STB_LOCAL = 0;
  static constexpr uint8_t STB_GLOBAL = 1;
  static constexpr uint8_t STB_WEAK = 2;
  static constexpr uint16_t SHN_UNDEF = 0;
  static constexpr uint16_t SHN_ABS = 0xfff1;
  static constexpr uint16_t SHN_COMMON = 0xfff2;

  const std::string& name() const { return name_; }
  uint64_t value() const { return value_; }
  uint64_t size() const { return size_; }
  uint8_t type() const { return type_; }
  uint8_t binding() const { return binding_; }
  uint8_t visibility() const { return other_ & 3; }
  uint8_t other() const { return other_; }
  uint16_t section_idx() const { return shndx_; }
  // Its position in its own table.
  uint32_t index() const { return index_; }
  bool is_dynamic() const { return dynamic_; }

  bool is_defined() const { return shndx_ != SHN_UNDEF; }
  // A named, non-local symbol that another module must provide.
  bool is_imported() const { return !is_defined() && !name_.empty() && binding_ != STB_LOCAL; }
  bool is_exported() const { return is_defined() && binding_ != STB_LOCAL && !name_.empty(); }

private:
  friend class Parser;
  std::string name_;
  uint64_t value_ = 0;
  uint64_t size_ = 0;
  uint8_t type_ = 0;
  uint8_t binding_ = 0;
  uint8_t other_ = 0;
  uint16_t shndx_ = 0;
  uint32_t index_ = 0;
  bool dynamic_ = false;
};

class Relocation {
public:
  // The relocation type together with the machine it belongs to: the raw ELF type in the low
  // 16 bits, the machine's tag (an ARCH value folded to 16 bits) in the high 16 bits, so that
  // a type alone can be named. Only the types the library computes are spelled out here.
  enum class TYPE : uint32_t {
    UNKNOWN = 0,
    X86_64_NONE = (62u << 16) | 0,
    X86_64_64 = (62u << 16) | 1,
    X86_64_COPY = (62u << 16) | 5,
    X86_64_GLOB_DAT = (62u << 16) | 6,
    X86_64_JUMP_SLOT = (62u << 16) | 7,
    X86_64_RELATIVE = (62u << 16) | 8,
    X86_64_IRELATIVE = (62u << 16) | 37,
    I386_NONE = (3u << 16) | 0,
    I386_32 = (3u << 16) | 1,
    I386_COPY = (3u << 16) | 5,
    I386_GLOB_DAT = (3u << 16) | 6,
    I386_JUMP_SLOT = (3u << 16) | 7,
    I386_RELATIVE = (3u << 16) | 8,
    I386_IRELATIVE = (3u << 16) | 42,
    ARM_NONE = (40u << 16) | 0,
    ARM_ABS32 = (40u << 16) | 2,
    ARM_COPY = (40u << 16) | 20,
    ARM_GLOB_DAT = (40u << 16) | 21,
    ARM_JUMP_SLOT = (40u << 16) | 22,
    ARM_RELATIVE = (40u << 16) | 23,
    ARM_IRELATIVE = (40u << 16) | 160,
    AARCH64_NONE = (183u << 16) | 0,
    AARCH64_ABS64 = (183u << 16) | 257,
    AARCH64_COPY = (183u << 16) | 1024,
    AARCH64_GLOB_DAT = (183u << 16) | 1025,
    AARCH64_JUMP_SLOT = (183u << 16) | 1026,
    AARCH64_RELATIVE = (183u << 16) | 1027,
    AARCH64_IRELATIVE = (183u << 16) | 1032,
  };

  // The table an entry comes from.
  enum class ENCODING : uint32_t { UNKNOWN = 0, REL = 1, RELA = 2, RELR = 3, ANDROID_SLEB = 4 };
  // What reads the entry: the dynamic linker (eagerly or through the PLT) or a static linker.
  enum class PURPOSE : uint32_t { NONE = 0, DYNAMIC = 1, PLTGOT = 2, OBJECT = 3 };

  static constexpr uint64_t UNKNOWN_SIZE = ~uint64_t{0};

  static TYPE make_type(uint16_t machine, uint32_t raw_type);

  uint64_t address() const { return address_; }
  TYPE type() const { return make_type(machine_, raw_type_); }
  uint32_t raw_type() const { return raw_type_; }
  ENCODING encoding() const { return static_cast<ENCODING>(encoding_); }
  // Of an entry of an Android packed table, the style of that table: RELA when the entry carries
  // its addend, REL when the slot holds it. UNKNOWN for entries of other tables.
  ENCODING packed_style() const { return static_cast<ENCODING>(packed_style_); }
  PURPOSE purpose() const { return static_cast<PURPOSE>(purpose_); }
  int64_t addend() const { return addend_; }
  uint64_t info() const { return info_; }  // the symbol index
  ARCH architecture() const { return static_cast<ARCH>(machine_); }
  uint16_t machine() const { return machine_; }
  // Width of the patched field in bits; UNKNOWN_SIZE when the type has no fixed width.
  uint64_t size() const;
  // The entry of the symbol table the relocation's section refers to, when the index is in it.
  const Symbol* symbol() const;
  bool has_symbol() const { return symbol() != nullptr; }
  bool is_rela() const { return encoding() == ENCODING::RELA; }

  // The value the slot receives when the file is loaded at `base` instead of its own image base.
  // For entries without an explicit addend (REL, RELR) the slot's current content is the addend
  // and is NOT included: the caller adds it. Errors: errc::unresolved for an undefined symbol,
  // errc::not_supported for a type whose value cannot be computed here.
  result<uint64_t> resolve(uint64_t base) const;

private:
  friend class Parser;
  friend class detail::RelocationSink;
  using SYMBOLS = detail::RelocationSymbols;

  // A file can hold hundreds of thousands of relocations: five words each.
  uint64_t address_ = 0;
  int64_t addend_ = 0;
  const Binary* binary_ = nullptr;
  uint32_t raw_type_ = 0;
  uint32_t info_ = 0;
  uint16_t machine_ = 0;
  uint8_t encoding_ = 0;
  uint8_t packed_style_ = 0;
  uint8_t purpose_ = 0;
  SYMBOLS symbols_ = SYMBOLS::NONE;
  bool is_64_ = false;
};

// The standard name of a relocation type ("R_X86_64_RELATIVE"); "R_<machine>_<n>" style
// fallbacks are never invented: an unnamed type gives "UNKNOWN (<machine>, <n>)".
std::string to_string(Relocation::TYPE type);

// What the parser reads beyond the headers, segments, sections and dynamic table.
struct ParserConfig {
  bool parse_dyn_symbols = true;
  bool parse_symtab_symbols = true;
  bool parse_relocations = true;
  bool parse_notes = true;

  static ParserConfig all() { return ParserConfig{}; }
};

class Binary : public ZUVO::Binary {
public:
  FORMATS format() const override { return FORMATS::ELF; }
  // The lowest PT_LOAD p_vaddr rounded down to that segment's alignment (when it is a power of
  // two); 0 when the file has no PT_LOAD segment (relocatable objects).
  uint64_t imagebase() const override { return imagebase_; }

  const Header& header() const { return header_; }
  ELF_CLASS type() const { return header_.identity_class; }
  uint64_t entrypoint() const { return header_.entrypoint; }

  const std::vector<Segment>& segments() const { return segments_; }
  const std::vector<Section>& sections() const { return sections_; }
  const std::vector<DynamicEntry>& dynamic_entries() const { return dynamic_entries_; }
  const std::vector<Symbol>& dynamic_symbols() const { return dynamic_symbols_; }
  const std::vector<Symbol>& symtab_symbols() const { return symtab_symbols_; }
  // Dynamic symbols first, then the static symbol table.
  std::vector<const Symbol*> symbols() const;
  // Relocations of every table. A linked file's come from its dynamic table, in this order:
  // DT_RELA, DT_REL, DT_ANDROID_REL, DT_ANDROID_RELA, DT_RELR, DT_ANDROID_RELR, then the PLT
  // table (DT_JMPREL), each table in its own order. Relocatable objects, and linked files without
  // a dynamic table, give the entries of their relocation sections in section order; the
  // address of an object's entry is r_offset within the section it patches. Entries point into
  // this Binary (symbol, image base) and are valid while it lives.
  const std::vector<Relocation>& relocations() const { return relocations_; }

  // The first dynamic entry with `tag`, or null.
  const DynamicEntry* get(DynamicEntry::TAG tag) const;
  bool has(DynamicEntry::TAG tag) const { return get(tag) != nullptr; }
  // The first section named `name`, or null.
  const Section* get_section(std::string_view name) const;

  // The PT_LOAD segment whose memory range holds `address`, or null.
  const Segment* segment_from_virtual_address(uint64_t address) const;
  // The file offset of `address` when a segment maps file bytes there.
  result<uint64_t> virtual_address_to_offset(uint64_t address) const;

  bool has_interpreter() const { return !interpreter_.empty(); }
  const std::string& interpreter() const { return interpreter_; }
  // An Android ident note, the Android dynamic linker as interpreter, or an Android-only
  // dynamic tag (packed or Android RELR relocation tables).
  bool is_targeting_android() const;

  std::span<const uint8_t> content() const { return {file_->data(), file_->size()}; }

private:
  friend class Parser;
  Header header_;
  uint64_t imagebase_ = 0;
  std::vector<Segment> segments_;
  std::vector<Section> sections_;
  std::vector<DynamicEntry> dynamic_entries_;
  std::vector<Symbol> dynamic_symbols_;
  std::vector<Symbol> symtab_symbols_;
  std::vector<Relocation> relocations_;
  std::string interpreter_;
  bool android_note_ = false;
  std::shared_ptr<const std::vector<uint8_t>> file_;
};

class Parser {
public:
  // Parses the file at `path`; an empty handle when it is not a well-formed ELF file.
  static std::unique_ptr<Binary> parse(std::string_view path,
                                       const ParserConfig& config = ParserConfig::all());
  // Parses bytes in memory (a copy is kept).
  static std::unique_ptr<Binary> parse(std::span<const uint8_t> data,
                                       const ParserConfig& config = ParserConfig::all());
  static std::unique_ptr<Binary> parse(std::vector<uint8_t> data,
                                       const ParserConfig& config = ParserConfig::all());

private:
  class Impl;
};

// Whether the file at `path` starts with an ELF identification of a known class and byte order.
bool is_elf(std::string_view path);
bool is_elf(BinaryStream& stream);

}  // namespace ZUVO::ELF
