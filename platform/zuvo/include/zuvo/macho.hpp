#pragma once
// Mach-O files: thin 32/64-bit in either byte order, and fat (universal) files holding several.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zuvo/binary.hpp"
#include "zuvo/ptr_range.hpp"
#include "zuvo/result.hpp"
#include "zuvo/stream.hpp"

namespace ZUVO::MachO {

// True for a thin Mach-O (a known magic with load commands that fit the file) or a fat file
// whose architecture table leads to Mach-O slices inside the file.
bool is_macho(std::string_view path);
bool is_macho(const BinaryStream& stream);
bool is_fat(const BinaryStream& stream);

struct Header {
  enum class CPU_TYPE : int32_t {
    ANY = -1,
    VAX = 1,
    MC680X0 = 6,
    X86 = 7,
    X86_64 = 0x01000007,
    MIPS = 8,
    MC98000 = 10,
    HPPA = 11,
    ARM = 12,
    ARM64 = 0x0100000c,
    ARM64_32 = 0x0200000c,
    MC88000 = 13,
    SPARC = 14,
    I860 = 15,
    POWERPC = 18,
    POWERPC64 = 0x01000012,
  };
  enum class FILE_TYPE : uint32_t {
    OBJECT = 1,
    EXECUTE = 2,
    FVMLIB = 3,
    CORE = 4,
    PRELOAD = 5,
    DYLIB = 6,
    DYLINKER = 7,
    BUNDLE = 8,
    DYLIB_STUB = 9,
    DSYM = 10,
    KEXT_BUNDLE = 11,
    FILESET = 12,
  };
  enum FLAGS : uint32_t {
    NOUNDEFS = 0x1,
    DYLDLINK = 0x4,
    TWOLEVEL = 0x80,
    PIE = 0x200000,
  };

  uint32_t magic = 0;  // as stored: 0xFEEDFACE / 0xFEEDFACF, or byte-swapped
  CPU_TYPE cpu_type = CPU_TYPE::ANY;
  uint32_t cpu_subtype = 0;
  FILE_TYPE file_type = FILE_TYPE::OBJECT;
  uint32_t nb_cmds = 0;
  uint32_t sizeof_cmds = 0;
  uint32_t flags = 0;
  uint32_t reserved = 0;  // 64-bit headers only
  bool is_64 = false;
  bool is_big_endian = false;

  bool has(FLAGS f) const { return (flags & f) != 0; }
};

namespace LC {
enum : uint32_t {
  SEGMENT = 0x1,
  SYMTAB = 0x2,
  THREAD = 0x4,
  UNIXTHREAD = 0x5,
  DYSYMTAB = 0xb,
  LOAD_DYLIB = 0xc,
  ID_DYLIB = 0xd,
  LOAD_DYLINKER = 0xe,
  ID_DYLINKER = 0xf,
  SEGMENT_64 = 0x19,
  UUID = 0x1b,
  LOAD_WEAK_DYLIB = 0x80000018,
  RPATH = 0x8000001c,
  REEXPORT_DYLIB = 0x8000001f,
  LAZY_LOAD_DYLIB = 0x20,
  LOAD_UPWARD_DYLIB = 0x80000023,
  MAIN = 0x80000028,
};
}  // namespace LC

// Every load command, as found (the decoded ones also appear in their own lists).
struct LoadCommand {
  uint32_t command = 0;
  uint32_t size = 0;
  uint64_t offset = 0;  // within the slice
};

struct Section {
  std::string name;
  std::string segment_name;
  uint64_t address = 0;
  uint64_t size = 0;
  uint32_t offset = 0;
  uint32_t alignment = 0;  // power of two
  uint32_t relocation_offset = 0;
  uint32_t numberof_relocations = 0;
  uint32_t flags = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
  uint32_t reserved3 = 0;  // 64-bit only
};

struct SegmentCommand {
  std::string name;
  uint64_t virtual_address = 0;
  uint64_t virtual_size = 0;
  uint64_t file_offset = 0;
  uint64_t file_size = 0;
  uint32_t max_protection = 0;
  uint32_t init_protection = 0;
  uint32_t nb_sections = 0;  // as declared
  uint32_t flags = 0;
  std::vector<Section> sections;  // as far as the command holds them
};

struct Symbol {
  enum : uint8_t { N_STAB = 0xe0, N_PEXT = 0x10, N_TYPE = 0x0e, N_EXT = 0x01 };
  enum : uint8_t { N_UNDF = 0x0, N_ABS = 0x2, N_SECT = 0xe, N_PBUD = 0xc, N_INDR = 0xa };

  std::string name;
  uint8_t type = 0;
  uint8_t numberof_sections = 0;  // n_sect: 1-based section index, 0 for none
  uint16_t description = 0;
  uint64_t value = 0;

  bool is_external() const { return (type & N_EXT) != 0; }
  bool is_stab() const { return (type & N_STAB) != 0; }
  uint8_t kind() const { return type & N_TYPE; }
  bool is_undefined() const { return !is_stab() && kind() == N_UNDF; }
};

struct DylibCommand {
  uint32_t command = 0;  // LC_LOAD_DYLIB, LC_ID_DYLIB, ...
  std::string name;
  uint32_t timestamp = 0;
  uint32_t current_version = 0;
  uint32_t compatibility_version = 0;
};

struct MainCommand {
  uint64_t entrypoint = 0;  // file offset of the entry within the slice
  uint64_t stack_size = 0;
};

struct ThreadCommand {
  uint32_t command = 0;
  uint32_t flavor = 0;
  uint32_t count = 0;  // in 32-bit words
  std::vector<uint8_t> state;
  uint64_t pc = 0;     // the program counter of the state, when the flavor is known
};

struct ParserConfig {
  bool parse_symbols = true;
  // Upper bound on symbols, load commands and sections per segment; empty: bounded by the bytes.
  std::optional<uint32_t> max_entries;

  // Everything the library can read.
  static ParserConfig deep() { return {}; }
  // Headers, load commands, segments and libraries only.
  static ParserConfig quick() {
    ParserConfig c;
    c.parse_symbols = false;
    return c;
  }
};

class Binary : public ZUVO::Binary {
public:
  FORMATS format() const override { return FORMATS::MACHO; }
  // The virtual address of __TEXT (0 when there is none).
  uint64_t imagebase() const override;

  const Header& header() const { return header_; }
  // Where the slice lies in the file it came from (0 for a thin file).
  uint64_t fat_offset() const { return fat_offset_; }
  uint64_t original_size() const { return size_; }

  const std::vector<LoadCommand>& commands() const { return commands_; }
  const std::vector<SegmentCommand>& segments() const { return segments_; }
  const SegmentCommand* get_segment(std::string_view name) const;
  // Every section of every segment, in load-command order.
  std::vector<const Section*> sections() const;
  const Section* get_section(std::string_view segment, std::string_view name) const;
  const SegmentCommand* segment_from_offset(uint64_t offset) const;
  const SegmentCommand* segment_from_virtual_address(uint64_t address) const;

  const std::vector<Symbol>& symbols() const { return symbols_; }
  // LC_LOAD_DYLIB and the other commands that name a library the file depends on.
  const std::vector<DylibCommand>& libraries() const { return libraries_; }
  const DylibCommand* id_dylib() const { return id_dylib_ ? &*id_dylib_ : nullptr; }
  const std::string& dylinker() const { return dylinker_; }
  const std::vector<std::string>& rpaths() const { return rpaths_; }
  const MainCommand* main_command() const { return main_ ? &*main_ : nullptr; }
  const ThreadCommand* thread_command() const { return thread_ ? &*thread_ : nullptr; }
  std::optional<std::array<uint8_t, 16>> uuid() const { return uuid_; }

  // The entry address: LC_MAIN's offset mapped through its segment, or the thread state's pc;
  // 0 when the file declares neither.
  uint64_t entrypoint() const;
  bool has_entrypoint() const { return main_.has_value() || (thread_ && thread_->pc != 0); }

private:
  friend class SliceParser;
  Header header_;
  uint64_t fat_offset_ = 0;
  uint64_t size_ = 0;
  std::vector<LoadCommand> commands_;
  std::vector<SegmentCommand> segments_;
  std::vector<Symbol> symbols_;
  std::vector<DylibCommand> libraries_;
  std::optional<DylibCommand> id_dylib_;
  std::string dylinker_;
  std::vector<std::string> rpaths_;
  std::optional<MainCommand> main_;
  std::optional<ThreadCommand> thread_;
  std::optional<std::array<uint8_t, 16>> uuid_;
};

// The binaries of one file: a single one for a thin file, one per slice for a fat file.
class FatBinary {
public:
  explicit FatBinary(std::vector<std::unique_ptr<Binary>> binaries) : binaries_(std::move(binaries)) {}

  // The number of binaries the file held (taking one out leaves its slot empty).
  size_t size() const { return binaries_.size(); }
  bool empty() const { return binaries_.empty(); }
  // The binary at `index`; null when out of range or already taken.
  const Binary* at(size_t index) const {
    return index < binaries_.size() ? binaries_[index].get() : nullptr;
  }
  // Moves a binary out; empty when out of range, already taken, or no slice has that CPU type.
  std::unique_ptr<Binary> take(size_t index);
  std::unique_ptr<Binary> take(Header::CPU_TYPE cpu);

private:
  std::vector<std::unique_ptr<Binary>> binaries_;
};

class Parser {
public:
  // Empty when the file is not a Mach-O file or when no slice of it can be parsed. Slices of a
  // fat file that cannot be parsed are left out.
  static std::unique_ptr<FatBinary> parse(std::string_view path, const ParserConfig& config = ParserConfig::deep());
  static std::unique_ptr<FatBinary> parse(std::vector<uint8_t> data, const ParserConfig& config = ParserConfig::deep());
  static std::unique_ptr<FatBinary> parse(std::span<const uint8_t> data, const ParserConfig& config = ParserConfig::deep());
};

}  // namespace ZUVO::MachO
