// Every fixture, cut short at many lengths and with bytes overwritten at random (fixed seed),
// goes through every probe and parser: the result may be empty, but nothing may crash, hang or
// read outside the data (run under the sanitizer preset to see the latter).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files.h"
#include "zuvo/zuvo.hpp"

namespace {

using namespace ZUVO;

// Walks everything a caller can reach, so accessors are exercised on damaged data too.
size_t touch_pe(const PE::Binary& bin) {
  size_t n = bin.sections().size() + bin.imports().size() + bin.relocations().size() +
             bin.resources().size() + bin.signatures().size();
  for (const auto& e : bin.exceptions()) {
    n += e.rva_start();
    (void)bin.offset_to_virtual_address(e.offset());
    if (const auto* a = e.as<PE::RuntimeFunctionAArch64>()) {
      n += a->length();
      if (const auto* x = a->unpacked()) n += x->epilog_scopes.size() + x->unwind_code.size();
    } else if (const auto* x64 = e.as<PE::RuntimeFunctionX64>()) {
      if (const auto* u = x64->unwind_info()) n += u->raw_opcodes.size();
    }
  }
  if (const auto* lc = bin.load_configuration()) {
    for (size_t i = 0; i < PE::LoadConfiguration::FIELD_COUNT; ++i) {
      n += lc->get(PE::LoadConfiguration::FIELD(i)).value_or(0) & 1;
    }
    if (const auto* m = lc->chpe_metadata()) n += m->version();
  }
  if (const auto* exp = bin.get_export()) n += exp->entries.size();
  for (auto type : {PE::DataDirectory::TYPES::EXPORT_TABLE, PE::DataDirectory::TYPES::UNKNOWN}) {
    n += bin.data_directory(type) != nullptr;
  }
  return n;
}

size_t touch_macho(MachO::FatBinary& fat) {
  size_t n = 0;
  for (size_t i = 0; i < fat.size(); ++i) {
    const MachO::Binary* b = fat.at(i);
    if (!b) continue;
    n += b->sections().size() + b->symbols().size() + b->libraries().size() + b->entrypoint() % 3 +
         b->imagebase() % 5;
  }
  auto first = fat.take(0);
  auto arm = fat.take(MachO::Header::CPU_TYPE::ARM64);
  return n + (first != nullptr) + (arm != nullptr);
}

size_t run_all(const std::vector<uint8_t>& data) {
  size_t n = 0;
  SpanStream stream{std::span<const uint8_t>(data)};
  n += PE::is_pe(stream) + COFF::is_coff(stream) + MachO::is_macho(stream) + dsc::is_shared_cache(stream);
  if (auto pe = PE::Parser::parse(std::span<const uint8_t>(data))) n += touch_pe(*pe);
  if (auto coff = COFF::Parser::parse(std::span<const uint8_t>(data))) {
    n += coff->sections().size() + coff->symbols().size();
    for (const auto& s : coff->symbols()) n += coff->section_of(s.section_number) != nullptr;
  }
  if (auto fat = MachO::Parser::parse(std::span<const uint8_t>(data))) n += touch_macho(*fat);
  return n;
}

std::vector<std::filesystem::path> fixture_files() {
  std::vector<std::filesystem::path> out;
  for (const char* area : {"pe", "coff", "macho"}) {
    const auto dir = std::filesystem::path(ZB_FIXTURE_DIR) / area;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const auto ext = entry.path().extension();
      if (entry.is_regular_file() && ext != ".lib") out.push_back(entry.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MutatedFixtures, TruncatedFilesParseOrFailCleanly) {
  const auto files = fixture_files();
  ASSERT_GE(files.size(), 20u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const auto data = zbtest::read_bytes(path);
    // Every length through the headers, then evenly spaced cuts through the rest.
    const bool huge = data.size() > (1u << 20);
    std::vector<size_t> cuts;
    for (size_t n = 0; n < std::min<size_t>(data.size(), huge ? 64 : 1024); ++n) cuts.push_back(n);
    for (size_t k = 1; k < 64; ++k) cuts.push_back(data.size() * k / 64);
    for (size_t cut : cuts) {
      std::vector<uint8_t> prefix(data.begin(), data.begin() + long(cut));
      run_all(prefix);
    }
  }
}

TEST(MutatedFixtures, OverwrittenBytesParseOrFailCleanly) {
  std::mt19937 rng(20240611);
  const uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000,
                                  0xFFFFFFFF, 0xFFFFFFF0, 0x1000, 0x10000};
  for (const auto& path : fixture_files()) {
    SCOPED_TRACE(path.string());
    const auto data = zbtest::read_bytes(path);
    if (data.size() < 16 || data.size() > (1u << 20)) continue;
    for (int variant = 0; variant < 300; ++variant) {
      std::vector<uint8_t> copy = data;
      const int edits = 1 + int(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        // Headers and tables sit mostly near the start: aim there half the time.
        const size_t span = (rng() & 1) ? std::min<size_t>(copy.size(), 0x1000) : copy.size();
        const size_t at = rng() % (span - 4) & ~size_t{3};
        if (rng() & 1) {
          const uint32_t v = interesting[rng() % std::size(interesting)];
          std::memcpy(copy.data() + at, &v, 4);
        } else {
          copy[at + rng() % 4] = uint8_t(rng());
        }
      }
      run_all(copy);
    }
  }
}

}  // namespace
