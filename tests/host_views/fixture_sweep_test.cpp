// Every binary the format-library suites build (and the machine's C library) loads as its format,
// with the segments, entry point and defined global symbols llvm-readobj reads from the same file.
// The files are found at test time, so a fixture added to those folders is checked here as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform_queries.h"
#include "readobj_oracle.h"
#include "temp_files.h"
#include "view_fixture.h"
#include "view_queries.h"

using namespace BinaryNinja;
using test_views::ReadobjBlock;

namespace {

enum class Format { Elf, Pe, MachO, Coff };

struct SweepFile {
  std::string path;
  Format format;
};

const char* view_type(Format f) {
  switch (f) {
    case Format::Elf: return "ELF";
    case Format::Pe: return "PE";
    case Format::MachO: return "Mach-O";
    case Format::Coff: return "COFF";
  }
  return "";
}

// The format by the file's magic; COFF objects have none, so llvm-readobj names them. Anything
// else (import libraries are archives) is not swept.
std::optional<Format> classify(const std::string& path) {
  const auto bytes = test_views::read_bytes(path);
  auto starts_with = [&](const char* magic, size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
  };
  if (starts_with("\x7f" "ELF", 4)) return Format::Elf;
  if (starts_with("!<arch>\n", 8)) return std::nullopt;
  if (starts_with("MZ", 2)) return Format::Pe;
  for (const char* m : {"\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf", "\xce\xfa\xed\xfe", "\xcf\xfa\xed\xfe",
                        "\xca\xfe\xba\xbe"})
    if (starts_with(m, 4)) return Format::MachO;
  const std::string header = test_views::readobj("--file-headers", path);
  if (header.find("Format: COFF-") != std::string::npos) return Format::Coff;
  return std::nullopt;
}

std::vector<SweepFile> sweep_files() {
  std::vector<SweepFile> out;
  for (const char* folder : {"elf", "pe", "macho", "coff"}) {
    const std::filesystem::path dir = std::filesystem::path(ZB_FIXTURE_DIR) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file()) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths)
      if (auto f = classify(p)) out.push_back({p, *f});
  }
  for (const char* p : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"}) {
    if (std::filesystem::exists(p)) {
      out.push_back({std::filesystem::canonical(p).string(), Format::Elf});
      break;
    }
  }
  return out;
}

// A fat file's llvm output lists every slice, each after a "File:" line; the view is the first.
std::string first_slice(const std::string& text) {
  const auto first = text.find("File: ");
  if (first == std::string::npos) return text;
  const auto second = text.find("\nFile: ", first);
  return second == std::string::npos ? text : text.substr(0, second);
}

bool has_symbol_at(BinaryView* view, const std::string& raw, uint64_t address) {
  for (const auto& s : view->GetSymbolsByRawName(raw))
    if (s->GetAddress() == address) return true;
  return false;
}

bool same_bytes(BinaryView* view, uint64_t address, const std::vector<uint8_t>& file, uint64_t offset, uint64_t n) {
  if (offset > file.size() || file.size() - offset < n) return false;
  const std::vector<uint8_t> expected(file.begin() + offset, file.begin() + offset + n);
  return view->ReadBuffer(address, n) == expected;
}

// ---- ELF -----------------------------------------------------------------------------------

constexpr uint64_t kShfWrite = 1, kShfAlloc = 2, kShfExec = 4;

// Global and weak symbols a section defines: functions, objects, untyped labels and indirect
// functions (not section, file or thread-local entries, not absolute or common ones).
bool defines_global(const ReadobjBlock& s) {
  const uint64_t binding = s.number("Binding");
  const uint64_t type = s.number("Type");
  const uint64_t section = s.number("Section");
  return (binding == 1 || binding == 2) && (type == 0 || type == 1 || type == 2 || type == 10) &&
         section != 0 && section < 0xff00 && !s.text("Name").empty();
}

// The symbol name as the file spells it ("memcpy@@GLIBC_2.14" names "memcpy").
std::string elf_name(const ReadobjBlock& s) {
  const std::string name = s.text("Name");
  return name.substr(0, name.find('@'));
}

void check_elf_image(BinaryView* view, const std::string& path) {
  const auto headers = test_views::readobj_blocks(test_views::readobj("--program-headers", path), "ProgramHeader");
  const auto segs = test_views::segments(view);
  const auto bytes = test_views::read_bytes(path);
  size_t loads = 0;
  for (const auto& ph : headers) {
    if (ph.number("Type") != 1 || ph.number("MemSize") == 0) continue;
    ++loads;
    const uint64_t start = ph.number("VirtualAddress");
    const auto* seg = test_views::find_segment(segs, start);
    ASSERT_NE(seg, nullptr) << path << " PT_LOAD at 0x" << std::hex << start;
    EXPECT_EQ(seg->length, ph.number("MemSize")) << path;
    EXPECT_EQ(seg->data_length, std::min(ph.number("FileSize"), ph.number("MemSize"))) << path;
    EXPECT_EQ(seg->flags, ph.number("Flags") & 7) << path;
  }
  EXPECT_EQ(segs.size(), loads) << path;
  EXPECT_GT(loads, 0u) << path;

  const bool arm = test_views::readobj("--file-headers", path).find("EM_ARM") != std::string::npos;
  size_t checked = 0;
  for (const char* table : {"--dyn-symbols", "--symbols"}) {
    const char* list = std::strcmp(table, "--symbols") == 0 ? "Symbols" : "DynamicSymbols";
    for (const auto& s : test_views::readobj_blocks(test_views::readobj(table, path), "Symbol", list)) {
      if (!defines_global(s)) continue;
      uint64_t address = s.number("Value");
      if (arm && s.number("Type") == 2) address &= ~uint64_t{1};  // the Thumb bit
      EXPECT_TRUE(has_symbol_at(view, elf_name(s), address))
          << path << " " << table << ": no symbol " << elf_name(s) << " at 0x" << std::hex << address;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u) << path;
}

// A relocatable object has no addresses: its allocated sections are laid out one after another
// from 0 (in section order, each at its alignment), each holding the file's bytes, and symbols
// sit at their section's place plus their value. The object's relocations are not applied.
void check_elf_object(BinaryView* view, const std::string& path) {
  const auto bytes = test_views::read_bytes(path);
  const auto sections = test_views::readobj_blocks(test_views::readobj("--sections", path), "Section");
  const auto segs = test_views::segments(view);
  std::map<uint64_t, uint64_t> placed;  // section index -> address
  uint64_t end = 0;
  size_t mapped = 0;
  for (const auto& sec : sections) {
    const uint64_t flags = sec.number("Flags");
    const uint64_t size = sec.number("Size");
    if (!(flags & kShfAlloc) || size == 0) continue;
    const std::string name = sec.text("Name");
    const BNSegmentInfo* seg = nullptr;
    for (const auto& s : test_views::sections(view))
      if (s.name == name && s.length == size) seg = test_views::find_segment(segs, s.start);
    ASSERT_NE(seg, nullptr) << path << " section " << name;
    ++mapped;
    const uint64_t align = std::max<uint64_t>(1, sec.number("AddressAlignment"));
    EXPECT_EQ(seg->start % align, 0u) << path << " " << name;
    EXPECT_GE(seg->start, end) << path << " " << name << " overlaps the section before it";
    end = seg->start + size;
    EXPECT_EQ(seg->length, size) << path << " " << name;
    const uint32_t expected_flags = 4 | ((flags & kShfWrite) ? 2 : 0) | ((flags & kShfExec) ? 1 : 0);
    EXPECT_EQ(seg->flags, expected_flags) << path << " " << name;
    const bool nobits = sec.text("Type") == "SHT_NOBITS";
    if (nobits) {
      EXPECT_EQ(view->ReadBuffer(seg->start, size), std::vector<uint8_t>(size, 0)) << path << " " << name;
    } else {
      EXPECT_TRUE(same_bytes(view, seg->start, bytes, sec.number("Offset"), size)) << path << " " << name;
    }
    placed[sec.number("Index")] = seg->start;
  }
  EXPECT_GT(mapped, 0u) << path;
  EXPECT_EQ(segs.size(), mapped) << path;

  size_t checked = 0;
  for (const auto& s : test_views::readobj_blocks(test_views::readobj("--symbols", path), "Symbol", "Symbols")) {
    if (!defines_global(s) || !placed.count(s.number("Section"))) continue;
    const uint64_t address = placed[s.number("Section")] + s.number("Value");
    EXPECT_TRUE(has_symbol_at(view, elf_name(s), address)) << path << ": no symbol " << elf_name(s);
    ++checked;
  }
  EXPECT_GT(checked, 0u) << path;
}

void check_elf(BinaryView* view, const std::string& path) {
  const auto header = test_views::readobj_blocks(test_views::readobj("--file-headers", path), "ElfHeader");
  ASSERT_EQ(header.size(), 1u) << path;
  EXPECT_EQ(view->GetEntryPoint(), header[0].number("Entry")) << path;
  if (header[0].number("Type") == 1)  // ET_REL
    check_elf_object(view, path);
  else
    check_elf_image(view, path);
}

// ---- PE and COFF -----------------------------------------------------------------------------

uint32_t coff_flags(uint64_t characteristics) {
  return ((characteristics & 0x20000000) ? 1 : 0) | ((characteristics & 0x80000000) ? 2 : 0) |
         ((characteristics & 0x40000000) ? 4 : 0);
}

void check_pe(BinaryView* view, const std::string& path) {
  const auto header = test_views::readobj_blocks(test_views::readobj("--file-headers", path), "ImageOptionalHeader");
  ASSERT_EQ(header.size(), 1u) << path;
  const uint64_t base = header[0].number("ImageBase");
  EXPECT_EQ(view->GetImageBase(), base) << path;
  // A library without an entry routine has none (not the image base).
  const uint64_t entry = header[0].number("AddressOfEntryPoint");
  EXPECT_EQ(view->GetEntryPoint(), entry ? base + entry : 0) << path;

  const auto segs = test_views::segments(view);
  const auto sections = test_views::readobj_blocks(test_views::readobj("--sections", path), "Section");
  EXPECT_FALSE(sections.empty()) << path;
  for (const auto& s : sections) {
    const std::string name = s.text("Name");
    const uint64_t length = s.number("VirtualSize") ? s.number("VirtualSize") : s.number("RawDataSize");
    const auto* seg = test_views::find_segment(segs, base + s.number("VirtualAddress"));
    ASSERT_NE(seg, nullptr) << path << " " << name;
    EXPECT_EQ(seg->length, length) << path << " " << name;
    EXPECT_EQ(seg->data_length, std::min(length, s.number("RawDataSize"))) << path << " " << name;
    EXPECT_EQ(seg->flags, coff_flags(s.number("Characteristics"))) << path << " " << name;
  }

  for (const auto& e : test_views::readobj_blocks(test_views::readobj("--coff-exports", path), "Export")) {
    const std::string name = e.get("Name");
    if (name.empty() || e.number("RVA") == 0) continue;
    EXPECT_TRUE(has_symbol_at(view, name, base + e.number("RVA"))) << path << ": no export " << name;
  }
}

// Objects carry no addresses: each section with contents is a segment of its size, flags and
// bytes, and an external symbol sits in its section's segment at the symbol's value.
void check_coff(BinaryView* view, const std::string& path) {
  const auto bytes = test_views::read_bytes(path);
  const auto sections = test_views::readobj_blocks(test_views::readobj("--sections", path), "Section");
  const auto view_sections = test_views::sections(view);
  const auto segs = test_views::segments(view);
  ASSERT_EQ(view_sections.size(), segs.size()) << path;
  // Sections the linker drops are not mapped; the others appear in the file's order.
  std::vector<uint64_t> starts(sections.size() + 1, UINT64_MAX);
  size_t next = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    const uint64_t ch = s.number("Characteristics");
    const uint64_t length = std::max(s.number("RawDataSize"), s.number("VirtualSize"));
    if ((ch & 0xa00) || length == 0) continue;
    ASSERT_LT(next, segs.size()) << path << " " << s.text("Name");
    const auto& seg = segs[next++];
    EXPECT_EQ(view_sections[next - 1].name, s.text("Name")) << path;
    EXPECT_EQ(seg.length, length) << path << " " << s.text("Name");
    EXPECT_EQ(seg.flags, coff_flags(ch)) << path << " " << s.text("Name");
    if (!(ch & 0x80) && s.number("RawDataSize")) {
      const uint64_t n = std::min<uint64_t>(16, s.number("RawDataSize"));
      EXPECT_TRUE(same_bytes(view, seg.start, bytes, s.number("PointerToRawData"), n)) << path << " " << s.text("Name");
    }
    starts[i + 1] = seg.start;
  }
  EXPECT_EQ(next, segs.size()) << path;

  size_t checked = 0;
  for (const auto& s : test_views::readobj_blocks(test_views::readobj("--symbols", path), "Symbol")) {
    const std::string section = s.get("Section");  // ".text (1)"
    const auto open = section.rfind('(');
    const uint64_t number = open == std::string::npos ? 0 : std::strtoull(section.c_str() + open + 1, nullptr, 10);
    if (s.text("StorageClass") != "External" || number == 0 || number >= starts.size() ||
        starts[number] == UINT64_MAX)
      continue;
    const std::string name = s.text("Name");
    EXPECT_TRUE(has_symbol_at(view, name, starts[number] + s.number("Value"))) << path << ": no symbol " << name;
    ++checked;
  }
  EXPECT_GT(checked, 0u) << path;
}

// ---- Mach-O ----------------------------------------------------------------------------------

uint32_t protection_flags(const std::string& prot) {  // "r-x"
  return (prot.find('r') != std::string::npos ? 4 : 0) | (prot.find('w') != std::string::npos ? 2 : 0) |
         (prot.find('x') != std::string::npos ? 1 : 0);
}

void check_macho(BinaryView* view, const std::string& path) {
  const auto segs = test_views::segments(view);
  const std::string seg_text = first_slice(test_views::readobj("--macho-segment", path));
  size_t mapped = 0;
  uint64_t text_address = 0;
  for (const auto& s : test_views::readobj_blocks(seg_text, "Segment")) {
    if (s.get("Name") == "__TEXT") text_address = s.number("vmaddr");
    if (s.get("initprot") == "---" || s.number("vmsize") == 0) continue;
    ++mapped;
    const auto* seg = test_views::find_segment(segs, s.number("vmaddr"));
    ASSERT_NE(seg, nullptr) << path << " segment " << s.get("Name");
    EXPECT_EQ(seg->length, s.number("vmsize")) << path << " " << s.get("Name");
    EXPECT_EQ(seg->data_length, std::min(s.number("filesize"), s.number("vmsize"))) << path << " " << s.get("Name");
    EXPECT_EQ(seg->flags, protection_flags(s.get("initprot"))) << path << " " << s.get("Name");
  }
  EXPECT_EQ(segs.size(), mapped) << path;

  // The entry point of an executable is its main command's offset into __TEXT.
  const std::string headers = first_slice(
      test_views::run_command(std::string(LLVM_OBJDUMP) + " --macho --private-headers '" + path + "' 2>/dev/null"));
  std::istringstream in(headers);
  std::string word;
  while (in >> word) {
    if (word != "entryoff") continue;
    uint64_t entryoff = 0;
    in >> entryoff;
    EXPECT_EQ(view->GetEntryPoint(), text_address + entryoff) << path;
    break;
  }

  size_t checked = 0;
  const std::string symbols = first_slice(test_views::readobj("--symbols", path));
  for (const auto& s : test_views::readobj_blocks(symbols, "Symbol")) {
    if (s.number("Type") != 0xe || !s.has_word("Extern") || s.has_word("PrivateExtern")) continue;
    EXPECT_TRUE(has_symbol_at(view, s.text("Name"), s.number("Value"))) << path << ": no symbol " << s.text("Name");
    ++checked;
  }
  EXPECT_GT(checked, 0u) << path;
}

// ---- the sweep -------------------------------------------------------------------------------

void sweep(Format format, void (*check)(BinaryView*, const std::string&)) {
  size_t swept = 0;
  for (const auto& f : sweep_files()) {
    if (f.format != format) continue;
    SCOPED_TRACE(f.path);
    auto view = test_views::load(f.path);
    ASSERT_TRUE(view) << f.path;
    EXPECT_EQ(view->GetTypeName(), view_type(format)) << f.path;
    if (view->GetTypeName() != view_type(format)) continue;
    check(view, f.path);
    ++swept;
  }
  // The folders are built by the fixture targets this test depends on.
  EXPECT_GT(swept, 0u);
}

TEST(FixtureSweep, ElfFilesAgreeWithReadobj) { sweep(Format::Elf, check_elf); }
TEST(FixtureSweep, PeFilesAgreeWithReadobj) { sweep(Format::Pe, check_pe); }
TEST(FixtureSweep, MachOFilesAgreeWithReadobj) { sweep(Format::MachO, check_macho); }
TEST(FixtureSweep, CoffFilesAgreeWithReadobj) { sweep(Format::Coff, check_coff); }

}  // namespace
