// ELF files load with the segments, entry point, symbols and relocations llvm-readobj reads from
// the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "readobj_oracle.h"
#include "temp_files.h"
#include "view_fixture.h"
#include "platform_queries.h"
#include "view_queries.h"

using namespace BinaryNinja;
using test_views::ReadobjBlock;

namespace {

struct ElfCase {
  const char* file;
  const char* platform;
  const char* arch;
  size_t address_size;
};

const ElfCase kFixtures[] = {
    {"libsample-x86_64.so", "linux-x86_64", "x86_64", 8},
    {"sample-x86_64", "linux-x86_64", "x86_64", 8},
    {"libsample-aarch64.so", "linux-aarch64", "aarch64", 8},
    {"libsample-android-aarch64.so", "linux-aarch64", "aarch64", 8},
    {"libsample-armv7.so", "linux-armv7", "armv7", 4},
    {"libsample-x86.so", "linux-x86", "x86", 4},
};

// The machine's C library, when this machine has the usual one.
std::string system_libc() {
  for (const char* p : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"})
    if (std::filesystem::exists(p)) return std::filesystem::canonical(p).string();
  return {};
}

std::vector<std::string> all_paths() {
  std::vector<std::string> out;
  for (const auto& c : kFixtures) out.push_back(zbtest::fixture_path("views", c.file));
  if (auto libc = system_libc(); !libc.empty()) out.push_back(libc);
  return out;
}

// Segments: every PT_LOAD at its address with its sizes, file offset and flags.
void expect_segments_match(BinaryView* view, const std::string& path) {
  const auto headers = test_views::readobj_blocks(test_views::readobj("--program-headers", path), "ProgramHeader");
  const auto segs = test_views::segments(view);
  size_t loads = 0;
  for (const auto& ph : headers) {
    if (ph.number("Type") != 1 || ph.number("MemSize") == 0) continue;
    ++loads;
    const uint64_t start = ph.number("VirtualAddress");
    const auto* seg = test_views::find_segment(segs, start);
    ASSERT_NE(seg, nullptr) << path << " segment at 0x" << std::hex << start;
    EXPECT_EQ(seg->length, ph.number("MemSize")) << path;
    EXPECT_EQ(seg->data_offset, ph.number("Offset")) << path;
    EXPECT_EQ(seg->data_length, ph.number("FileSize")) << path;
    EXPECT_EQ(seg->flags, ph.number("Flags")) << path;
    // Bytes past the file size read as zero; the first bytes are the file's.
    if (ph.number("MemSize") > ph.number("FileSize")) {
      const auto tail = view->ReadBuffer(start + ph.number("FileSize"), 1);
      ASSERT_EQ(tail.size(), 1u);
      EXPECT_EQ(tail[0], 0);
    }
  }
  EXPECT_EQ(segs.size(), loads) << path;
}

TEST(ElfLoader, LayoutAgreesWithReadobj) {
  for (const auto& c : kFixtures) {
    const std::string path = zbtest::fixture_path("views", c.file);
    auto view = test_views::load(path);
    ASSERT_TRUE(view) << path;
    EXPECT_EQ(view->GetTypeName(), "ELF") << path;
    EXPECT_EQ(view->GetFile()->GetFilename(), path);
    EXPECT_EQ(view->GetFile()->GetOriginalFilename(), path);
    EXPECT_EQ(view->GetAddressSize(), c.address_size) << path;
    EXPECT_EQ(test_views::platform_name(view), c.platform) << path;
    EXPECT_EQ(test_views::arch_name(view), c.arch) << path;
    const auto header = test_views::readobj_blocks(test_views::readobj("--file-headers", path), "ElfHeader");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(view->GetEntryPoint(), header[0].number("Entry")) << path;
    expect_segments_match(view, path);
  }
}

TEST(ElfLoader, SystemLibraryLayoutAgreesWithReadobj) {
  const std::string libc = system_libc();
  if (libc.empty()) GTEST_SKIP() << "no system C library at the usual place";
  auto view = test_views::load(libc);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetTypeName(), "ELF");
  EXPECT_EQ(test_views::platform_name(view), "linux-x86_64");
  const auto header = test_views::readobj_blocks(test_views::readobj("--file-headers", libc), "ElfHeader");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(view->GetEntryPoint(), header[0].number("Entry"));
  expect_segments_match(view, libc);
}

// Every defined global or weak dynamic symbol is a symbol of the view at its address, of the
// right type and binding.
TEST(ElfLoader, ExportedSymbolsAgreeWithReadobj) {
  for (const std::string& path : all_paths()) {
    auto view = test_views::load(path);
    ASSERT_TRUE(view) << path;
    const bool arm = test_views::arch_name(view) == "armv7";
    auto dyn = test_views::readobj_blocks(test_views::readobj("--dyn-symbols", path), "Symbol", "DynamicSymbols");
    if (dyn.empty())  // a static executable: its symbol table names what it defines
      dyn = test_views::readobj_blocks(test_views::readobj("--symbols", path), "Symbol", "Symbols");
    size_t exported = 0;
    for (const auto& s : dyn) {
      // Dynamic symbol names carry their version ("memcpy@@GLIBC_2.14"); symbols are named without.
      std::string name = s.text("Name");
      name = name.substr(0, name.find('@'));
      const uint64_t binding = s.number("Binding");  // 1 global, 2 weak
      const uint64_t type = s.number("Type");        // 1 object, 2 function
      // Undefined symbols are imports; absolute ones (version names) are not addresses.
      const uint64_t section = s.number("Section");
      if (name.empty() || section == 0 || section == 0xfff1 || (binding != 1 && binding != 2)) continue;
      if (type != 1 && type != 2) continue;
      ++exported;
      uint64_t address = s.number("Value");
      if (arm && type == 2) address &= ~uint64_t{1};
      bool found = false;
      for (const auto& sym : view->GetSymbolsByRawName(name)) {
        if (sym->GetAddress() != address) continue;
        found = true;
        EXPECT_EQ(sym->GetType(), type == 2 ? FunctionSymbol : DataSymbol) << path << " " << name;
        EXPECT_EQ(sym->GetBinding(), binding == 1 ? GlobalBinding : WeakBinding) << path << " " << name;
        EXPECT_TRUE(sym->IsAutoDefined());
      }
      EXPECT_TRUE(found) << path << ": no symbol " << name << " at 0x" << std::hex << address;
    }
    EXPECT_GT(exported, 0u) << path;
  }
}

TEST(ElfLoader, StaticSymbolTableGivesLocalSymbols) {
  const std::string path = zbtest::fixture_path("views", "libsample-x86_64.so");
  auto view = test_views::load(path);
  ASSERT_TRUE(view);
  const auto syms = test_views::readobj_blocks(test_views::readobj("--symbols", path), "Symbol", "Symbols");
  bool checked = false;
  for (const auto& s : syms) {
    if (s.text("Name") != "scale") continue;  // the static function of the sample
    const auto found = view->GetSymbolByAddress(s.number("Value"), NameSpace());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetRawName(), "scale");
    EXPECT_EQ(found->GetType(), FunctionSymbol);
    EXPECT_EQ(found->GetBinding(), LocalBinding);
    checked = true;
  }
  EXPECT_TRUE(checked) << "the sample's static function is in the symbol table";
}

// The relocations of one file as llvm-readobj lists them, with the kind of table each is in.
struct ReadobjRelocation {
  uint64_t offset;
  std::string type;
  std::string symbol;
  int64_t addend;
  bool has_addend;
  bool plain;  // from a plain REL or RELA table (not RELR, not Android packed)
};

std::vector<ReadobjRelocation> readobj_relocations(const std::string& path) {
  // Section index -> section type, to tell plain tables from packed ones.
  std::map<uint64_t, uint64_t> section_types;
  for (const auto& s : test_views::readobj_blocks(test_views::readobj("--sections", path), "Section"))
    section_types[s.number("Index")] = s.number("Type");
  std::vector<ReadobjRelocation> out;
  for (const auto& r : test_views::readobj_blocks(test_views::readobj("--relocs --expand-relocs", path), "Relocation")) {
    const auto open = r.parent.find('(');
    const uint64_t index = open == std::string::npos ? ~uint64_t{0} : std::strtoull(r.parent.c_str() + open + 1, nullptr, 10);
    const uint64_t type = section_types.count(index) ? section_types[index] : 0;
    ReadobjRelocation rel;
    rel.offset = r.number("Offset");
    rel.type = r.text("Type");
    rel.symbol = r.text("Symbol");
    if (rel.symbol == "-") rel.symbol.clear();
    rel.has_addend = r.fields.count("Addend") > 0;
    rel.addend = static_cast<int64_t>(r.number("Addend"));
    rel.plain = type == 4 /* SHT_RELA */ || type == 9 /* SHT_REL */;
    out.push_back(rel);
  }
  return out;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The file's bytes at a virtual address, through the program headers.
uint64_t file_slot(const std::vector<uint8_t>& bytes, const std::vector<ReadobjBlock>& headers, uint64_t address,
                   size_t size) {
  for (const auto& ph : headers) {
    if (ph.number("Type") != 1) continue;
    const uint64_t va = ph.number("VirtualAddress");
    if (address < va || address + size > va + ph.number("FileSize")) continue;
    const uint64_t off = ph.number("Offset") + (address - va);
    uint64_t v = 0;
    for (size_t i = 0; i < size && off + i < bytes.size(); ++i) v |= uint64_t{bytes[off + i]} << (8 * i);
    return v;
  }
  return 0;
}

// Plain-table relocations the loader can resolve are applied and recorded; those against
// undefined symbols and every RELR or Android packed slot are left to others.
TEST(ElfLoader, AppliesAndRecordsOnlyResolvablePlainRelocations) {
  for (const auto& c : kFixtures) {
    const std::string path = zbtest::fixture_path("views", c.file);
    auto view = test_views::load(path);
    ASSERT_TRUE(view) << path;
    std::map<std::string, uint64_t> defined;  // defined dynamic symbols by name
    for (const auto& s : test_views::readobj_blocks(test_views::readobj("--dyn-symbols", path), "Symbol", "DynamicSymbols"))
      if (s.number("Section") != 0 && !s.text("Name").empty()) defined[s.text("Name")] = s.number("Value");

    const auto bytes = test_views::read_bytes(path);
    const auto headers = test_views::readobj_blocks(test_views::readobj("--program-headers", path), "ProgramHeader");
    size_t recorded = 0, packed = 0;
    for (const auto& r : readobj_relocations(path)) {
      const auto at = view->GetRelocationsAt(r.offset);
      if (!r.plain) {
        ++packed;
        EXPECT_TRUE(at.empty()) << path << ": packed or RELR slot 0x" << std::hex << r.offset << " was recorded";
        continue;
      }
      const bool relative = ends_with(r.type, "RELATIVE");
      const bool symbolic = ends_with(r.type, "GLOB_DAT") || ends_with(r.type, "JUMP_SLOT") ||
                            r.type == "R_X86_64_64" || r.type == "R_AARCH64_ABS64" ||
                            r.type == "R_ARM_ABS32" || r.type == "R_386_32";
      const bool resolvable = relative || (symbolic && defined.count(r.symbol));
      if (!resolvable) {
        EXPECT_TRUE(at.empty()) << path << ": unresolvable " << r.type << " " << r.symbol << " recorded";
        // A slot the dynamic linker fills from another module is named after the import.
        if (symbolic && !r.symbol.empty()) {
          auto sym = view->GetSymbolByAddress(r.offset, NameSpace());
          ASSERT_TRUE(sym) << path << ": no import symbol at 0x" << std::hex << r.offset;
          EXPECT_EQ(sym->GetRawName(), r.symbol);
          EXPECT_EQ(sym->GetType(), ImportAddressSymbol);
        }
        continue;
      }
      ASSERT_EQ(at.size(), 1u) << path << ": " << r.type << " at 0x" << std::hex << r.offset;
      ++recorded;
      const size_t size = c.address_size;
      EXPECT_EQ(at[0].size, size);
      // The value the ELF rules give with the view at the file's own addresses.
      const uint64_t implicit = r.has_addend ? 0 : file_slot(bytes, headers, r.offset, size);
      uint64_t expected = 0;
      if (relative)
        expected = r.has_addend ? static_cast<uint64_t>(r.addend) : implicit;
      else if (ends_with(r.type, "GLOB_DAT") || ends_with(r.type, "JUMP_SLOT"))
        expected = defined[r.symbol] + static_cast<uint64_t>(r.addend);
      else
        expected = defined[r.symbol] + static_cast<uint64_t>(r.addend) + implicit;
      if (size == 4) expected &= 0xffffffffu;
      const auto slot = view->ReadBuffer(r.offset, size);
      ASSERT_EQ(slot.size(), size);
      uint64_t value = 0;
      for (size_t i = 0; i < size; ++i) value |= uint64_t{slot[i]} << (8 * i);
      EXPECT_EQ(value, expected) << path << ": " << r.type << " " << r.symbol << " at 0x" << std::hex << r.offset;
      EXPECT_EQ(at[0].target, expected);
    }
    if (std::string(c.file).rfind("lib", 0) == 0) {
      EXPECT_GT(recorded, 0u) << path;
    }
    if (std::string(c.file).find("android") != std::string::npos) {
      EXPECT_GT(packed, 0u) << path;
    }
  }
}

}  // namespace
