#pragma once
// Readers of the PE tables that need more than the headers; each fills its part of a Binary.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/checked_reader.hpp"
#include "zuvo/pe.hpp"

namespace ZUVO::PE {

class ExceptionReader {
public:
  ExceptionReader(const Binary& bin, const detail::CheckedReader& reader, uint32_t max_entries)
      : bin_(bin), reader_(reader), max_entries_(max_entries) {}
  std::vector<std::unique_ptr<ExceptionInfo>> read() const;

private:
  std::vector<std::unique_ptr<ExceptionInfo>> read_hybrid(
      const DataDirectory& dir, const std::vector<std::pair<uint64_t, uint64_t>>& arm64_ranges) const;
  std::unique_ptr<ExceptionInfo> read_x64(uint64_t offset) const;
  std::unique_ptr<ExceptionInfo> read_arm64(uint64_t offset) const;
  void read_xdata(RuntimeFunctionAArch64& entry) const;
  void read_unwind_info(RuntimeFunctionX64& entry) const;

  const Binary& bin_;
  const detail::CheckedReader& reader_;
  uint32_t max_entries_;
  // Decoded unwind words/bytes still allowed: unwind records of many entries may overlap, so the
  // total is bounded to keep a small file from expanding into a huge list.
  mutable uint64_t budget_ = 0;
};

class LoadConfigurationReader {
public:
  LoadConfigurationReader(const Binary& bin, const detail::CheckedReader& reader,
                          uint32_t max_entries, bool read_chpe)
      : bin_(bin), reader_(reader), max_entries_(max_entries), read_chpe_(read_chpe) {}
  std::unique_ptr<LoadConfiguration> read() const;

private:
  std::unique_ptr<CHPEMetadata> read_chpe(uint64_t va) const;
  std::unique_ptr<CHPEMetadata> read_arm64ec(uint64_t offset, uint32_t rva) const;
  std::unique_ptr<CHPEMetadata> read_chpe_x86(uint64_t offset, uint32_t rva) const;

  const Binary& bin_;
  const detail::CheckedReader& reader_;
  uint32_t max_entries_;
  bool read_chpe_;
};

// How many `entry_size`-byte entries starting at RVA `rva` the file can back, capped by `wanted`
// and `max_entries`. Used to size every table before reading it.
uint64_t backed_entries(const Binary& bin, uint64_t rva, uint64_t entry_size, uint64_t wanted,
                        uint64_t max_entries);

// The file-backed bytes from RVA `rva` to the end of the section (or headers) that holds it.
uint64_t backed_bytes(const Binary& bin, uint64_t rva);

}  // namespace ZUVO::PE
