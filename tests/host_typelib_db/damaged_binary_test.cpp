// Cut-off and damaged binaries through bndb-create as a user runs it: whatever the tool makes of
// such a file, a database it writes opens again in bnrun, and a database it cannot write is
// reported with exit code 1 and nothing left behind. Where each file is cut or changed comes from
// llvm-readobj's reading of the intact file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "files.h"
#include "readobj_tree.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using zbtest::quoted;
using zbtest::run_command;

struct Binary {
  std::string label;
  std::string path;
};

void PrintTo(const Binary& binary, std::ostream* out) { *out << binary.path; }

// What happens to a copy of the binary: cut at a byte count, or bytes overwritten.
struct Damage {
  std::string what;
  std::function<void(std::vector<uint8_t>&)> apply;
};

Damage cut(const std::string& where, uint64_t size) {
  return {"cut " + where + " (" + std::to_string(size) + " bytes)", [size](std::vector<uint8_t>& b) {
            if (size < b.size()) b.resize(size);
          }};
}

Damage overwrite(const std::string& what, uint64_t offset, uint64_t value, unsigned width) {
  return {what, [=](std::vector<uint8_t>& b) {
            for (unsigned i = 0; i < width && offset + i < b.size(); ++i) b[offset + i] = uint8_t(value >> (8 * i));
          }};
}

// llvm-readobj's reading of a file. A part it did not print fails the test and reads as empty.
class Readobj {
public:
  Readobj(const std::string& args, const std::string& path)
      : tree_(zbtest::readobj(LLVM_READOBJ, args, path)), path_(path) {}

  const zbtest::Node& part(const char* name) const {
    if (const zbtest::Node* node = tree_.find(name)) return *node;
    ADD_FAILURE() << "llvm-readobj printed no " << name << " for " << path_;
    static const zbtest::Node none;
    return none;
  }

  // The file range of the section named `name`.
  std::pair<uint64_t, uint64_t> section(const std::string& name, const char* offset_key, const char* size_key) const {
    for (const zbtest::Node* s : part("Sections").children_named("Section")) {
      const std::string* n = s->get("Name");
      if (n && zbtest::text_of(*n) == name) return {zbtest::num(*s, offset_key), zbtest::num(*s, size_key)};
    }
    ADD_FAILURE() << "llvm-readobj printed no section " << name << " for " << path_;
    return {0, 0};
  }

private:
  zbtest::Node tree_;
  std::string path_;
};

std::vector<Damage> elf_damage(const std::string& path, uint64_t size) {
  const Readobj readobj("--file-headers --program-headers --sections", path);
  const zbtest::Node& header = readobj.part("ElfHeader");
  const uint64_t ph = zbtest::num(header, "ProgramHeaderOffset");
  const uint64_t ph_size = zbtest::num(header, "ProgramHeaderEntrySize");
  const uint64_t ph_count = zbtest::num(header, "ProgramHeaderCount");
  const uint64_t sh = zbtest::num(header, "SectionHeaderOffset");
  const auto [text, text_size] = readobj.section(".text", "Offset", "Size");
  // The program header of the first loadable segment that the file backs after its first page.
  uint64_t load = ph;
  size_t index = 0;
  for (const zbtest::Node* p : readobj.part("ProgramHeaders").children_named("ProgramHeader")) {
    const std::string* type = p->get("Type");
    if (type && type->starts_with("PT_LOAD") && zbtest::num(*p, "Offset") > 0) {
      load = ph + index * ph_size;
      break;
    }
    ++index;
  }
  return {
      cut("in the ELF header", 40),
      cut("in the program header table", ph + ph_size * ph_count / 2 + 3),
      cut("in .text", text + text_size / 2),
      cut("in the section header table", sh + 100),
      cut("one byte short", size - 1),
      overwrite("a segment's bytes placed past the end of the file", load + 8, 0x7ffffff000, 8),
      overwrite("a segment placed at the top of the address space", load + 16, 0xfffffffffffff000, 8),
  };
}

std::vector<Damage> pe_damage(const std::string& path, uint64_t size) {
  const Readobj readobj("--file-headers --sections", path);
  const zbtest::Node& file = readobj.part("ImageFileHeader");
  const uint64_t pe = zbtest::num(readobj.part("DOSHeader"), "AddressOfNewExeHeader");
  const uint64_t optional = pe + 24;
  const uint64_t table = optional + zbtest::num(file, "OptionalHeaderSize");
  const uint64_t count = zbtest::num(file, "SectionCount");
  const auto [text, text_size] = readobj.section(".text", "PointerToRawData", "RawDataSize");
  return {
      cut("in the DOS header", 0x20),
      cut("in the COFF file header", pe + 10),
      cut("in the optional header", optional + 40),
      cut("in the section table", table + count * 40 / 2),
      cut("in .text", text + text_size / 2),
      cut("one byte short", size - 1),
      overwrite("the first section's bytes placed past the end of the file", table + 20, 0x7fffff00, 4),
      overwrite("the image based at the top of the address space", optional + 24, 0xffffffffffff8000, 8),
  };
}

std::vector<Damage> macho_damage(const std::string& path, uint64_t size) {
  const Readobj readobj("--file-headers --sections", path);
  const auto [text, text_size] = readobj.section("__text", "Offset", "Size");
  return {
      cut("in the Mach header", 16),
      cut("in the load commands", 32 + zbtest::num(readobj.part("MachHeader"), "SizeOfLoadCommands") / 2),
      cut("in __text", text + text_size / 2),
      cut("one byte short", size - 1),
  };
}

class DamagedBinaryTest : public ::testing::TestWithParam<Binary> {
protected:
  // Runs bndb-create on `input`; a database it says it wrote must open in bnrun.
  void create_and_reopen(const std::string& input, const std::string& what) {
    SCOPED_TRACE(what);
    const std::string db = input + ".bndb";
    const std::string create =
        run_command(quoted(BNDB_CREATE_EXE) + " " + quoted(input) + " " + quoted(db) + " 2>&1; echo \"exit=$?\"");
    if (create.find("exit=0") == std::string::npos) {
      // A refusal is a failure the user sees, with nothing under the database's name.
      EXPECT_NE(create.find("exit=1"), std::string::npos) << create;
      EXPECT_FALSE(fs::exists(db)) << create;
      return;
    }
    ASSERT_TRUE(fs::exists(db)) << create;
    const std::string open =
        run_command(quoted(BNRUN_EXE) + " --no-analysis " + quoted(db) + " 2>&1; echo \"exit=$?\"");
    EXPECT_NE(open.find("exit=0"), std::string::npos) << open;
    EXPECT_EQ(open.find("Can't load"), std::string::npos) << open;
    fs::remove(db);
  }

  tldb_test::TempDir dir_;
};

TEST_P(DamagedBinaryTest, EveryDatabaseWrittenOpensAgain) {
  const Binary& binary = GetParam();
  const std::vector<uint8_t> bytes = zbtest::read_bytes(binary.path);
  ASSERT_GT(bytes.size(), 2048u) << binary.path;
  std::vector<Damage> damage;
  if (bytes[0] == 0x7f && bytes[1] == 'E')
    damage = elf_damage(binary.path, bytes.size());
  else if (bytes[0] == 'M' && bytes[1] == 'Z')
    damage = pe_damage(binary.path, bytes.size());
  else
    damage = macho_damage(binary.path, bytes.size());
  ASSERT_FALSE(damage.empty());

  // The intact file first, so that a failure below is the damage's.
  create_and_reopen(zbtest::write_bytes(dir_.root(), "intact", bytes), "intact");
  size_t n = 0;
  for (const Damage& d : damage) {
    std::vector<uint8_t> changed = bytes;
    d.apply(changed);
    ASSERT_NE(changed, bytes) << d.what;
    create_and_reopen(zbtest::write_bytes(dir_.root(), "damaged" + std::to_string(n++), changed), d.what);
  }
}

std::vector<Binary> binaries() {
  std::vector<Binary> out = {
      {"clang_elf_x86_64", zbtest::fixture_path("elf", "linux-x86_64.so")},
      {"clang_elf_aarch64_pie", zbtest::fixture_path("elf", "linux-aarch64-pie")},
      {"lld_pe_x86_64", zbtest::fixture_path("pe", "library_x86_64.dll")},
      {"lld_pe_aarch64", zbtest::fixture_path("pe", "library_aarch64.dll")},
      {"lld_pe_i686", zbtest::fixture_path("pe", "library_i686.dll")},
      {"lld_macho_arm64", zbtest::fixture_path("macho", "main_arm64")},
      {"bin_ls", "/bin/ls"},
  };
  // The machine's C library, wherever the system keeps it.
  std::string libc = run_command("readlink -f \"$(gcc -print-file-name=libc.so.6)\"");
  while (!libc.empty() && libc.back() == '\n') libc.pop_back();
  out.push_back({"libc", libc});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Binaries, DamagedBinaryTest, ::testing::ValuesIn(binaries()),
                         [](const ::testing::TestParamInfo<Binary>& param) { return param.param.label; });

}  // namespace
