#pragma once
// COFF object files (the output of compilers for Windows targets), regular and "bigobj".
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zuvo/binary.hpp"
#include "zuvo/pe.hpp"
#include "zuvo/result.hpp"
#include "zuvo/stream.hpp"

namespace ZUVO::COFF {

using MACHINE_TYPES = PE::MACHINE_TYPES;

// True for a COFF object: a known machine, no optional header, a section table and symbol table
// inside the file, and not a PE image. Also true for bigobj objects.
bool is_coff(std::string_view path);
bool is_coff(const BinaryStream& stream);

struct Header {
  enum class KIND : uint32_t { REGULAR = 0, BIGOBJ = 1 };
  KIND kind = KIND::REGULAR;
  MACHINE_TYPES machine = MACHINE_TYPES::UNKNOWN;
  uint32_t nb_sections = 0;
  uint32_t timedatestamp = 0;
  uint32_t pointerto_symbol_table = 0;
  uint32_t nb_symbols = 0;
  uint16_t sizeof_optionalheader = 0;  // regular only
  uint16_t characteristics = 0;        // regular only
  uint16_t bigobj_version = 0;         // bigobj only
};

struct Relocation {
  uint32_t address = 0;       // offset within the section
  uint32_t symbol_index = 0;  // index into the symbol table (aux records count)
  uint16_t type = 0;          // IMAGE_REL_<machine>_*
};

struct Section {
  std::string name;  // the long name from the string table for "/N" names
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t sizeof_raw_data = 0;
  uint32_t pointerto_raw_data = 0;
  uint32_t pointerto_relocation = 0;
  uint32_t pointerto_line_numbers = 0;
  uint32_t numberof_relocations = 0;  // from the first record when the count overflowed
  uint16_t numberof_line_numbers = 0;
  uint32_t characteristics = 0;
  std::vector<Relocation> relocations;
};

// An auxiliary record following a symbol, kept raw with the common layouts decoded.
struct AuxiliarySymbol {
  enum class TYPE : uint32_t {
    UNKNOWN = 0,
    FUNCTION_DEFINITION,  // external function symbol with a function type
    BF_EF,                // .bf / .ef
    WEAK_EXTERNAL,
    FILE,
    SECTION_DEFINITION,   // static symbol naming a section
    CLR_TOKEN,
  };
  TYPE type = TYPE::UNKNOWN;
  std::vector<uint8_t> raw;  // 18 bytes (20 in bigobj)
  // SECTION_DEFINITION
  uint32_t length = 0;
  uint16_t nb_relocs = 0;
  uint16_t nb_line_numbers = 0;
  uint32_t checksum = 0;
  uint32_t section_number = 0;  // the associated section (COMDAT associative)
  uint8_t selection = 0;
  // WEAK_EXTERNAL: tag index and characteristics; FUNCTION_DEFINITION: tag index and size
  uint32_t tag_index = 0;
  uint32_t characteristics = 0;
  uint32_t total_size = 0;
  // FILE
  std::string filename;
};

struct Symbol {
  enum class STORAGE_CLASS : uint8_t {
    END_OF_FUNCTION = 0xFF,
    NONE = 0,
    AUTOMATIC = 1,
    EXTERNAL = 2,
    STATIC = 3,
    REGISTER = 4,
    EXTERNAL_DEF = 5,
    LABEL = 6,
    UNDEFINED_LABEL = 7,
    MEMBER_OF_STRUCT = 8,
    ARGUMENT = 9,
    STRUCT_TAG = 10,
    MEMBER_OF_UNION = 11,
    UNION_TAG = 12,
    TYPE_DEFINITION = 13,
    UNDEFINED_STATIC = 14,
    ENUM_TAG = 15,
    MEMBER_OF_ENUM = 16,
    REGISTER_PARAM = 17,
    BIT_FIELD = 18,
    BLOCK = 100,
    FUNCTION = 101,
    END_OF_STRUCT = 102,
    FILE = 103,
    SECTION = 104,
    WEAK_EXTERNAL = 105,
    CLR_TOKEN = 107,
  };

  std::string name;
  uint32_t index = 0;  // position in the symbol table (counting aux records)
  uint32_t value = 0;
  int32_t section_number = 0;  // 1-based; 0 undefined, -1 absolute, -2 debug
  uint16_t type = 0;           // complex type in the high byte, base type in the low byte
  STORAGE_CLASS storage_class = STORAGE_CLASS::NONE;
  uint8_t nb_aux = 0;          // as declared
  std::vector<AuxiliarySymbol> auxiliary_symbols;

  bool is_external() const { return storage_class == STORAGE_CLASS::EXTERNAL; }
  bool is_undefined() const { return section_number == 0 && is_external() && value == 0; }
  bool is_function() const { return ((type >> 4) & 0x3) == 2; }
};

struct ParserConfig {
  bool parse_symbols = true;
  bool parse_relocations = true;
  // Upper bound on symbols and on relocations per section; empty: bounded by the file's bytes.
  std::optional<uint32_t> max_entries;

  static ParserConfig all() { return {}; }
};

class Binary : public ZUVO::Binary {
public:
  FORMATS format() const override { return FORMATS::COFF; }
  uint64_t imagebase() const override { return 0; }

  const Header& header() const { return header_; }
  MACHINE_TYPES machine() const { return header_.machine; }
  const std::vector<Section>& sections() const { return sections_; }
  const std::vector<Symbol>& symbols() const { return symbols_; }
  // The symbol whose table index is `index` (aux records count); null when none starts there.
  const Symbol* symbol_at(uint32_t index) const;
  // The section of a 1-based section number; null when out of range.
  const Section* section_of(int32_t section_number) const;
  // The raw string table including its 4-byte size field; empty when absent.
  const std::vector<uint8_t>& string_table() const { return string_table_; }
  // The string at `offset` of the string table; empty when out of range.
  std::string find_string(uint32_t offset) const;

private:
  friend class Parser;
  Header header_;
  std::vector<Section> sections_;
  std::vector<Symbol> symbols_;
  std::vector<uint8_t> string_table_;
};

class Parser {
public:
  static std::unique_ptr<Binary> parse(std::string_view path, const ParserConfig& config = ParserConfig());
  static std::unique_ptr<Binary> parse(std::vector<uint8_t> data, const ParserConfig& config = ParserConfig());
  static std::unique_ptr<Binary> parse(std::span<const uint8_t> data, const ParserConfig& config = ParserConfig());
  static std::unique_ptr<Binary> parse(const BinaryStream& stream, const ParserConfig& config = ParserConfig());
};

}  // namespace ZUVO::COFF
