#include "written_images.h"

namespace analysis_pe_runtime_test {

namespace {

constexpr uint32_t CODE = 0x60000020, DATA = 0x40000040;
constexpr unsigned EXCEPTION_DIRECTORY = 3, LOAD_CONFIG_DIRECTORY = 10;

// A packed ARM64 unwind word: Flag 1 and the function's length in instructions.
constexpr uint32_t packed(uint32_t instructions) { return (instructions << 2) | 1; }

// .xdata header word with its fields.
constexpr uint32_t xdata_header(uint32_t length_words, bool x, bool e, uint32_t epilogs, uint32_t code_words) {
  return length_words | (uint32_t{x} << 20) | (uint32_t{e} << 21) | (epilogs << 22) | (code_words << 27);
}

zbtest::PeWriter with_sections(uint16_t machine, uint32_t pdata_size = 0x200) {
  zbtest::PeWriter w(machine, true, IMAGE_BASE);
  w.add_section(".text", TEXT, 0x2000, CODE);
  w.add_section(".rdata", RDATA, 0x400, DATA);
  w.add_section(".pdata", PDATA, pdata_size, DATA);
  w.add_section(".xdata", XDATA, 0x200, DATA);
  return w;
}

}  // namespace

std::vector<uint8_t> hybrid_image(bool metadata) {
  zbtest::PeWriter w = with_sections(MACHINE_AMD64);
  // Load configuration up to its CHPE metadata pointer, the metadata and its code map.
  w.put<uint32_t>(RDATA, 0x148);
  w.put<uint64_t>(RDATA + 0xC8, metadata ? IMAGE_BASE + RDATA + 0x200 : 0);
  w.set_directory(LOAD_CONFIG_DIRECTORY, RDATA, 0x148);
  w.put<uint32_t>(RDATA + 0x200, 1);              // Version
  w.put<uint32_t>(RDATA + 0x204, RDATA + 0x300);  // CodeMap
  w.put<uint32_t>(RDATA + 0x208, 2);              // CodeMapCount
  w.put<uint32_t>(RDATA + 0x300, 0x1000 | 1);     // ARM64EC code
  w.put<uint32_t>(RDATA + 0x304, 0x800);
  w.put<uint32_t>(RDATA + 0x308, 0x2000 | 2);     // x86-64 code
  w.put<uint32_t>(RDATA + 0x30C, 0x100);

  w.put<uint32_t>(PDATA, 0x1000);
  w.put<uint32_t>(PDATA + 4, packed(4));
  w.put<uint32_t>(PDATA + 8, 0x1100);
  w.put<uint32_t>(PDATA + 12, XDATA);
  w.put<uint32_t>(PDATA + 16, 0x2000);
  w.put<uint32_t>(PDATA + 20, 0x2010);
  w.put<uint32_t>(PDATA + 24, XDATA + 0x100);
  w.set_directory(EXCEPTION_DIRECTORY, PDATA, 28);

  // ARM64 .xdata: the single epilog packed in the header, one word of codes ("end" and padding).
  w.put<uint32_t>(XDATA, xdata_header(8, false, true, 0, 1));
  w.put<uint32_t>(XDATA + 4, 0xE3E3E3E4);
  // x86-64 UNWIND_INFO: version 1, no prologue codes.
  w.put<uint32_t>(XDATA + 0x100, 1);
  return w.build();
}

std::vector<uint8_t> hostile_arm64_image() {
  zbtest::PeWriter w = with_sections(MACHINE_ARM64, 5 * 8);
  const uint32_t cut = XDATA + 0x200 - 8;
  const uint32_t records[][2] = {
      {0x1000, packed(4)},
      {0x7FFF0000, packed(4)},
      {0x1010, 0x7FFF0000},
      {0x1020, cut},
      {0x1030, packed(4)},
  };
  for (uint32_t i = 0; i < std::size(records); ++i) {
    w.put<uint32_t>(PDATA + i * 8, records[i][0]);
    w.put<uint32_t>(PDATA + i * 8 + 4, records[i][1]);
  }
  w.set_directory(EXCEPTION_DIRECTORY, PDATA, 0x10000);
  w.put<uint32_t>(cut, xdata_header(4, true, false, 10, 20));
  w.put<uint32_t>(cut + 4, 0x00400001);  // the one epilog scope the section still holds
  return w.build();
}

std::vector<uint8_t> outside_directory_image() {
  zbtest::PeWriter w = with_sections(MACHINE_ARM64);
  w.set_directory(EXCEPTION_DIRECTORY, 0x90000, 0x100);
  return w.build();
}

}  // namespace analysis_pe_runtime_test
