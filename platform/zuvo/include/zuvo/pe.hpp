#pragma once
// PE images (PE32 and PE32+): headers, sections, data directories, exports, imports, base
// relocations, resources, certificates, the exception table and the load configuration.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zuvo/binary.hpp"
#include "zuvo/pe/exceptions.hpp"
#include "zuvo/pe/load_configuration.hpp"
#include "zuvo/ptr_range.hpp"
#include "zuvo/result.hpp"
#include "zuvo/stream.hpp"

namespace ZUVO::PE {

// True when the file at `path` is a PE image: an MZ header whose e_lfanew leads to "PE\0\0",
// a COFF header and an optional header with the PE32 or PE32+ magic.
bool is_pe(std::string_view path);
bool is_pe(const BinaryStream& stream);

enum class PE_TYPE : uint16_t { PE32 = 0x10b, PE32_PLUS = 0x20b };

// COFF machine values shared by images and objects.
enum class MACHINE_TYPES : uint16_t {
  UNKNOWN = 0x0,
  I386 = 0x14c,
  R4000 = 0x166,
  WCEMIPSV2 = 0x169,
  SH3 = 0x1a2,
  SH4 = 0x1a6,
  ARM = 0x1c0,
  THUMB = 0x1c2,
  ARMNT = 0x1c4,
  POWERPC = 0x1f0,
  IA64 = 0x200,
  MIPS16 = 0x266,
  EBC = 0xebc,
  RISCV32 = 0x5032,
  RISCV64 = 0x5064,
  LOONGARCH64 = 0x6264,
  AMD64 = 0x8664,
  ARM64EC = 0xa641,
  ARM64X = 0xa64e,
  ARM64 = 0xaa64,
};
// Whether `machine` is one of the values above other than UNKNOWN.
bool is_known_machine(uint16_t machine);

struct DosHeader {
  uint16_t magic = 0;                 // "MZ"
  uint16_t used_bytes_in_last_page = 0;
  uint16_t file_size_in_pages = 0;
  uint16_t numberof_relocation = 0;
  uint16_t header_size_in_paragraphs = 0;
  uint16_t minimum_extra_paragraphs = 0;
  uint16_t maximum_extra_paragraphs = 0;
  uint16_t initial_relative_ss = 0;
  uint16_t initial_sp = 0;
  uint16_t checksum = 0;
  uint16_t initial_ip = 0;
  uint16_t initial_relative_cs = 0;
  uint16_t addressof_relocation_table = 0;
  uint16_t overlay_number = 0;
  uint16_t oem_id = 0;
  uint16_t oem_info = 0;
  uint32_t addressof_new_exeheader = 0;  // e_lfanew
};

struct Header {
  enum CHARACTERISTICS : uint16_t {
    RELOCS_STRIPPED = 0x0001,
    EXECUTABLE_IMAGE = 0x0002,
    LARGE_ADDRESS_AWARE = 0x0020,
    NEED_32BIT_MACHINE = 0x0100,
    DEBUG_STRIPPED = 0x0200,
    DLL = 0x2000,
  };
  MACHINE_TYPES machine = MACHINE_TYPES::UNKNOWN;
  uint16_t numberof_sections = 0;
  uint32_t time_date_stamp = 0;
  uint32_t pointerto_symbol_table = 0;
  uint32_t numberof_symbols = 0;
  uint16_t sizeof_optional_header = 0;
  uint16_t characteristics = 0;

  bool has(CHARACTERISTICS c) const { return (characteristics & c) != 0; }
};

struct OptionalHeader {
  PE_TYPE magic = PE_TYPE::PE32;
  uint8_t major_linker_version = 0;
  uint8_t minor_linker_version = 0;
  uint32_t sizeof_code = 0;
  uint32_t sizeof_initialized_data = 0;
  uint32_t sizeof_uninitialized_data = 0;
  uint32_t addressof_entrypoint = 0;
  uint32_t baseof_code = 0;
  uint32_t baseof_data = 0;  // PE32 only
  uint64_t imagebase = 0;
  uint32_t section_alignment = 0;
  uint32_t file_alignment = 0;
  uint16_t major_operating_system_version = 0;
  uint16_t minor_operating_system_version = 0;
  uint16_t major_image_version = 0;
  uint16_t minor_image_version = 0;
  uint16_t major_subsystem_version = 0;
  uint16_t minor_subsystem_version = 0;
  uint32_t win32_version_value = 0;
  uint32_t sizeof_image = 0;
  uint32_t sizeof_headers = 0;
  uint32_t checksum = 0;
  uint16_t subsystem = 0;
  uint16_t dll_characteristics = 0;
  uint64_t sizeof_stack_reserve = 0;
  uint64_t sizeof_stack_commit = 0;
  uint64_t sizeof_heap_reserve = 0;
  uint64_t sizeof_heap_commit = 0;
  uint32_t loader_flags = 0;
  uint32_t numberof_rva_and_size = 0;
};

class DataDirectory {
public:
  enum class TYPES : uint32_t {
    EXPORT_TABLE = 0,
    IMPORT_TABLE = 1,
    RESOURCE_TABLE = 2,
    EXCEPTION_TABLE = 3,
    CERTIFICATE_TABLE = 4,
    BASE_RELOCATION_TABLE = 5,
    DEBUG_DIR = 6,
    ARCHITECTURE = 7,
    GLOBAL_PTR = 8,
    TLS_TABLE = 9,
    LOAD_CONFIG_TABLE = 10,
    BOUND_IMPORT = 11,
    IAT = 12,
    DELAY_IMPORT_DESCRIPTOR = 13,
    CLR_RUNTIME_HEADER = 14,
    RESERVED = 15,
    UNKNOWN = 16,
  };
  static constexpr size_t MAX_DATA_DIRECTORIES = 16;

  DataDirectory(TYPES type, uint32_t rva, uint32_t size) : type_(type), rva_(rva), size_(size) {}
  TYPES type() const { return type_; }
  // For the certificate table the "RVA" is a file offset, as the format defines it.
  uint32_t RVA() const { return rva_; }
  uint32_t size() const { return size_; }
  bool empty() const { return rva_ == 0 && size_ == 0; }

private:
  TYPES type_;
  uint32_t rva_;
  uint32_t size_;
};

class Section {
public:
  enum CHARACTERISTICS : uint32_t {
    CNT_CODE = 0x00000020,
    CNT_INITIALIZED_DATA = 0x00000040,
    CNT_UNINITIALIZED_DATA = 0x00000080,
    MEM_DISCARDABLE = 0x02000000,
    MEM_EXECUTE = 0x20000000,
    MEM_READ = 0x40000000,
    MEM_WRITE = 0x80000000,
  };

  std::string name;  // up to 8 bytes, or the long name of a "/N" string-table reference
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;  // RVA
  uint32_t sizeof_raw_data = 0;
  uint32_t pointerto_raw_data = 0;
  uint32_t pointerto_relocation = 0;
  uint32_t pointerto_line_numbers = 0;
  uint16_t numberof_relocations = 0;
  uint16_t numberof_line_numbers = 0;
  uint32_t characteristics = 0;

  bool has(CHARACTERISTICS c) const { return (characteristics & c) != 0; }
  // The number of bytes of the section backed by the file (raw size, clipped to the file).
  uint32_t file_backed_size() const { return file_size_; }

private:
  friend class Parser;
  uint32_t file_size_ = 0;
};

struct ExportEntry {
  std::string name;           // empty for an export by ordinal only
  uint32_t address = 0;       // RVA (of the code, or of the forwarder string)
  uint32_t ordinal = 0;       // biased by the ordinal base
  bool is_forwarded = false;
  std::string forward_name;   // "DLL.Symbol" for a forwarder
};

struct Export {
  std::string name;
  uint32_t export_flags = 0;
  uint32_t timestamp = 0;
  uint16_t major_version = 0;
  uint16_t minor_version = 0;
  uint32_t ordinal_base = 0;
  std::vector<ExportEntry> entries;  // in the order of the address table
};

struct ImportEntry {
  std::string name;            // empty when imported by ordinal
  bool is_ordinal = false;
  uint16_t ordinal = 0;        // when imported by ordinal
  uint16_t hint = 0;           // when imported by name
  uint64_t data = 0;           // the raw lookup-table value
  uint32_t iat_address = 0;    // RVA of the entry's import address table slot
  uint64_t iat_value = 0;      // the slot's content in the file
};

struct Import {
  std::string name;            // the DLL's name
  uint32_t import_lookup_table_rva = 0;
  uint32_t timedatestamp = 0;
  uint32_t forwarder_chain = 0;
  uint32_t name_rva = 0;
  uint32_t import_address_table_rva = 0;
  std::vector<ImportEntry> entries;
};

// One block of the base-relocation table and its entries.
struct RelocationBlock {
  struct Entry {
    uint8_t type = 0;       // IMAGE_REL_BASED_*
    uint16_t position = 0;  // 12-bit offset within the page
  };
  uint32_t virtual_address = 0;  // page RVA
  uint32_t block_size = 0;
  std::vector<Entry> entries;
};

// A leaf of the resource tree with the path of ids / names that leads to it.
struct ResourceData {
  struct Key {
    bool is_name = false;
    uint32_t id = 0;
    std::u16string name;
  };
  std::vector<Key> path;  // usually type, name, language
  uint32_t data_rva = 0;
  uint32_t size = 0;
  uint32_t code_page = 0;
};

// WIN_CERTIFICATE entries of the certificate table (the contents are not decoded).
struct Certificate {
  uint32_t offset = 0;  // file offset of the entry
  uint32_t length = 0;
  uint16_t revision = 0;
  uint16_t certificate_type = 0;
};

struct ParserConfig {
  bool parse_exports = true;
  bool parse_imports = true;
  bool parse_rsrc = true;
  bool parse_reloc = true;
  bool parse_exceptions = true;  // the exception table with its unwind data
  bool parse_signature = true;   // the certificate table
  bool parse_arm64x = true;      // the hybrid (CHPE / ARM64EC) metadata of the load configuration
  // Upper bound on the number of entries read from any one table (exports, imports of one DLL,
  // exception entries, relocation entries, ...); empty: bounded only by the file's bytes.
  std::optional<uint32_t> max_entries;

  static ParserConfig all() { return {}; }
};

class Binary : public ZUVO::Binary {
public:
  FORMATS format() const override { return FORMATS::PE; }
  uint64_t imagebase() const override { return optional_header_.imagebase; }

  PE_TYPE type() const { return optional_header_.magic; }
  bool is_64() const { return type() == PE_TYPE::PE32_PLUS; }
  const DosHeader& dos_header() const { return dos_header_; }
  const Header& header() const { return header_; }
  const OptionalHeader& optional_header() const { return optional_header_; }
  MACHINE_TYPES machine() const { return header_.machine; }
  // Entry point as an absolute address (image base + RVA); 0 when the image has none.
  uint64_t entrypoint() const {
    return optional_header_.addressof_entrypoint ? imagebase() + optional_header_.addressof_entrypoint : 0;
  }
  uint64_t original_size() const { return original_size_; }

  const std::vector<Section>& sections() const { return sections_; }
  // The section whose virtual range holds `rva`; null when none.
  const Section* section_from_rva(uint64_t rva) const;
  const Section* section_from_offset(uint64_t offset) const;

  // Every directory the optional header declares (at most 16), in index order.
  const std::vector<DataDirectory>& data_directories() const { return data_directories_; }
  // The directory of that kind; null when the header does not declare it.
  const DataDirectory* data_directory(DataDirectory::TYPES type) const;
  bool has(DataDirectory::TYPES type) const {
    auto* dir = data_directory(type);
    return dir && !dir->empty();
  }

  // Address conversions. RVAs inside the headers map to the same file offset.
  result<uint64_t> rva_to_offset(uint64_t rva) const;
  result<uint64_t> va_to_offset(uint64_t va) const;
  // The address at which the byte at file `offset` is loaded: `slide` + RVA, with the image base
  // used when `slide` is 0. An error when no section (nor the headers) holds the offset.
  result<uint64_t> offset_to_virtual_address(uint64_t offset, uint64_t slide = 0) const;

  bool has_exports() const { return export_.has_value(); }
  const Export* get_export() const { return export_ ? &*export_ : nullptr; }
  const std::vector<Import>& imports() const { return imports_; }
  const std::vector<RelocationBlock>& relocations() const { return relocations_; }
  const std::vector<ResourceData>& resources() const { return resources_; }
  const std::vector<Certificate>& signatures() const { return certificates_; }

  // The runtime-function entries of the exception table, in table order.
  ptr_range<ExceptionInfo> exceptions() const { return ptr_range<ExceptionInfo>(exceptions_); }
  // The load configuration; null when the image has none or it cannot be read.
  const LoadConfiguration* load_configuration() const { return load_config_.get(); }

private:
  friend class Parser;
  uint64_t original_size_ = 0;
  DosHeader dos_header_;
  Header header_;
  OptionalHeader optional_header_;
  std::vector<Section> sections_;
  std::vector<DataDirectory> data_directories_;
  std::optional<Export> export_;
  std::vector<Import> imports_;
  std::vector<RelocationBlock> relocations_;
  std::vector<ResourceData> resources_;
  std::vector<Certificate> certificates_;
  std::vector<std::unique_ptr<ExceptionInfo>> exceptions_;
  std::unique_ptr<LoadConfiguration> load_config_;
};

class Parser {
public:
  // Parses the image at `path`; empty on any failure (unreadable, not PE, malformed headers).
  // Damaged optional tables are skipped or cut short rather than failing the whole parse.
  static std::unique_ptr<Binary> parse(std::string_view path,
                                       const ParserConfig& config = ParserConfig::all());
  static std::unique_ptr<Binary> parse(std::vector<uint8_t> data,
                                       const ParserConfig& config = ParserConfig::all());
  static std::unique_ptr<Binary> parse(std::span<const uint8_t> data,
                                       const ParserConfig& config = ParserConfig::all());
  static std::unique_ptr<Binary> parse(const BinaryStream& stream,
                                       const ParserConfig& config = ParserConfig::all());

private:
  Parser(const BinaryStream& stream, const ParserConfig& config) : stream_(stream), config_(config) {}
  bool parse_headers();
  void parse_sections();
  void parse_exports();
  void parse_imports();
  void parse_relocations();
  void parse_resources();
  void parse_certificates();
  void parse_exceptions();
  void parse_load_configuration();
  uint32_t limit(uint64_t count) const;

  const BinaryStream& stream_;
  const ParserConfig& config_;
  std::unique_ptr<Binary> bin_;
};

}  // namespace ZUVO::PE
