#pragma once
// Small PE images written for the cases no toolchain here makes: a hybrid (ARM64EC) image whose
// exception table mixes ARM64 and x86-64 records, and ARM64 images with hostile tables.
#include <cstdint>
#include <vector>

#include "pe_writer.hpp"

namespace analysis_pe_runtime_test {

inline constexpr uint64_t IMAGE_BASE = 0x180000000;
inline constexpr uint16_t MACHINE_AMD64 = 0x8664;
inline constexpr uint16_t MACHINE_ARM64 = 0xaa64;

// Section RVAs of the written images.
inline constexpr uint32_t TEXT = 0x1000, RDATA = 0x3000, PDATA = 0x4000, XDATA = 0x5000;

// An x86-64 image with ARM64EC metadata: ARM64EC code at 0x1000..0x1800, x86-64 code at
// 0x2000..0x2100. Its exception table holds a packed ARM64 record (0x1000), an ARM64 record with
// .xdata (0x1100) and an x86-64 record (0x2000..0x2010), 28 bytes in all. Without `metadata` the
// load configuration names no metadata.
std::vector<uint8_t> hybrid_image(bool metadata);

// An ARM64 image whose exception table has, in this order: a packed record (function 0x1000); a
// packed record whose function lies far outside the image; a record whose .xdata RVA lies outside
// the image; a record whose .xdata header, 8 bytes before the end of its section, announces more
// epilog scopes, codes and a handler than the section holds; and a packed record (0x1030). The
// directory claims far more entries than its section (of exactly these five) holds.
std::vector<uint8_t> hostile_arm64_image();

// An ARM64 image whose exception directory lies outside every section.
std::vector<uint8_t> outside_directory_image();

}  // namespace analysis_pe_runtime_test
