#pragma once
// Entries of the exception directory (.pdata) with their decoded unwind data: x86-64
// RUNTIME_FUNCTION + UNWIND_INFO, and ARM64 .pdata records with packed or .xdata unwind data.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZUVO::PE {

class ExceptionInfo {
public:
  enum class ARCH : uint32_t { UNKNOWN = 0, ARM64 = 1, X86_64 = 2 };

  virtual ~ExceptionInfo() = default;
  ARCH arch() const { return arch_; }
  // RVA of the function's first instruction.
  uint32_t rva_start() const { return rva_start_; }
  // File offset of this entry's own .pdata record.
  uint64_t offset() const { return offset_; }

  template <typename T>
  const T* as() const {
    return arch_ == T::ARCH_KIND ? static_cast<const T*>(this) : nullptr;
  }

protected:
  ExceptionInfo(ARCH arch, uint32_t rva_start, uint64_t offset)
      : arch_(arch), rva_start_(rva_start), offset_(offset) {}

private:
  ARCH arch_;
  uint32_t rva_start_;
  uint64_t offset_;
};

namespace unwind_x64 {

// UNWIND_INFO of an x86-64 runtime function.
struct UnwindInfo {
  enum FLAGS : uint8_t { EHANDLER = 1, UHANDLER = 2, CHAININFO = 4 };

  uint32_t rva = 0;        // where the record lies
  uint8_t version = 0;     // 3 bits
  uint8_t flags = 0;       // 5 bits
  uint8_t sizeof_prologue = 0;
  uint8_t count_opcodes = 0;
  uint8_t frame_reg = 0;   // low nibble of byte 3
  uint8_t frame_reg_offset = 0;  // high nibble of byte 3 (scaled by 16 when used)
  std::vector<uint8_t> raw_opcodes;  // count_opcodes * 2 bytes, as far as the file holds them
  std::optional<uint32_t> handler;   // language handler RVA (EHANDLER / UHANDLER)
  // Begin / end / unwind RVAs of the parent entry (CHAININFO).
  struct chained_t {
    uint32_t rva_start = 0, rva_end = 0, unwind_rva = 0;
  };
  std::optional<chained_t> chained;

  bool has(FLAGS f) const { return (flags & f) != 0; }
};

}  // namespace unwind_x64

class RuntimeFunctionX64 : public ExceptionInfo {
public:
  static constexpr ARCH ARCH_KIND = ARCH::X86_64;
  RuntimeFunctionX64(uint32_t start, uint32_t end, uint32_t unwind, uint64_t offset)
      : ExceptionInfo(ARCH::X86_64, start, offset), rva_end_(end), unwind_rva_(unwind) {}

  uint32_t rva_end() const { return rva_end_; }
  uint32_t size() const { return rva_end_ >= rva_start() ? rva_end_ - rva_start() : 0; }
  uint32_t unwind_rva() const { return unwind_rva_; }
  // The decoded UNWIND_INFO; null when it could not be read.
  const unwind_x64::UnwindInfo* unwind_info() const { return unwind_ ? &*unwind_ : nullptr; }

private:
  friend class ExceptionReader;
  uint32_t rva_end_;
  uint32_t unwind_rva_;
  std::optional<unwind_x64::UnwindInfo> unwind_;
};

namespace unwind_aarch64 {

// Packed unwind data (.pdata Flag 1 or 2): every field as encoded, with byte sizes derived.
struct PackedFunction {
  uint32_t function_length = 0;  // 11 bits, in 4-byte units
  uint8_t reg_f = 0;             // 3 bits
  uint8_t reg_i = 0;             // 4 bits
  uint8_t h = 0;                 // 1 bit: homed parameters
  uint8_t cr = 0;                // 2 bits
  uint32_t frame_size = 0;       // 9 bits, in 16-byte units

  uint32_t function_length_bytes() const { return function_length * 4; }
  uint32_t frame_size_bytes() const { return frame_size * 16; }
};

// One epilog scope of an .xdata record.
struct EpilogScope {
  uint32_t start_offset = 0;  // 18 bits, in 4-byte units from the function start
  uint8_t reserved = 0;       // 4 bits
  uint16_t start_index = 0;   // 10 bits: first unwind code of the epilog
};

// A full .xdata record (.pdata Flag 0).
struct UnpackedFunction {
  uint32_t xdata_rva = 0;
  uint64_t xdata_offset = 0;  // file offset of the record

  // Header word.
  uint32_t function_length = 0;  // 18 bits, in 4-byte units
  uint8_t version = 0;           // 2 bits
  bool X = false;                // exception data present
  bool E = false;                // single epilog packed into the header
  uint16_t epilog_count = 0;     // 5 bits (16 with the extended header); with E: the code index
  uint16_t code_words = 0;       // 5 bits (8 with the extended header)

  // Second header word, present when Epilog Count and Code Words are both 0.
  bool has_extended_header = false;
  uint16_t extended_epilog_count = 0;
  uint8_t extended_code_words = 0;
  uint8_t extended_reserved = 0;

  std::vector<EpilogScope> epilog_scopes;  // empty when E is set
  std::vector<uint8_t> unwind_code;        // code_words * 4 bytes

  // Offsets from the start of the .xdata record; 0 when the part is absent.
  uint64_t epilog_scopes_offset = 0;
  uint64_t unwind_code_offset = 0;
  uint64_t exception_handler_offset = 0;

  uint32_t exception_handler = 0;  // RVA of the language handler (X set)
  // The effective counts: from the extended header when there is one.
  uint32_t epilog_scope_count() const { return has_extended_header ? extended_epilog_count : (E ? 0 : epilog_count); }
  uint32_t code_word_count() const { return has_extended_header ? extended_code_words : code_words; }
  uint32_t function_length_bytes() const { return function_length * 4; }
};

}  // namespace unwind_aarch64

class RuntimeFunctionAArch64 : public ExceptionInfo {
public:
  static constexpr ARCH ARCH_KIND = ARCH::ARM64;
  enum class PACKED_FLAGS : uint32_t { UNPACKED = 0, PACKED = 1, PACKED_FRAGMENT = 2, RESERVED = 3 };

  RuntimeFunctionAArch64(uint32_t start, uint32_t unwind_word, uint64_t offset)
      : ExceptionInfo(ARCH::ARM64, start, offset), unwind_word_(unwind_word) {}

  // The second word of the .pdata record.
  uint32_t unwind_data() const { return unwind_word_; }
  PACKED_FLAGS flag() const { return PACKED_FLAGS(unwind_word_ & 3u); }
  // The .xdata RVA (meaningful for UNPACKED).
  uint32_t xdata_rva() const { return unwind_word_ & ~3u; }
  // Length of the function in bytes, from the packed word or the .xdata header (0 when unknown).
  uint32_t length() const;
  uint32_t rva_end() const { return rva_start() + length(); }

  const unwind_aarch64::PackedFunction* packed() const { return packed_ ? &*packed_ : nullptr; }
  // Null when the flag is not UNPACKED or the .xdata record cannot be read.
  const unwind_aarch64::UnpackedFunction* unpacked() const {
    return unpacked_ ? &*unpacked_ : nullptr;
  }

private:
  friend class ExceptionReader;
  uint32_t unwind_word_;
  std::optional<unwind_aarch64::PackedFunction> packed_;
  std::optional<unwind_aarch64::UnpackedFunction> unpacked_;
};

inline uint32_t RuntimeFunctionAArch64::length() const {
  if (packed_) return packed_->function_length_bytes();
  if (unpacked_) return unpacked_->function_length_bytes();
  return 0;
}

}  // namespace ZUVO::PE
