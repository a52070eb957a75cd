// bndb-create then bndb-analysis-dump, run as a user runs them, on images built by clang and lld:
// the dump after the analysis shows what it typed with the values llvm-readobj reads from the same
// file: every runtime-function entry, the load-configuration directory up to its Size, and the
// relocated pointer slots of Android libraries.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <regex>
#include <sstream>

#include "commands.h"
#include "directory_checks.h"
#include "files.h"
#include "linear_lines.h"
#include "readobj_tree.h"
#include "test_support.h"

namespace {

using linear_test::at;

struct Dumps {
  std::string before, after;
};

// The two dumps of `binary`, made once per file for the whole test program.
const Dumps& dumps(const std::string& binary) {
  static std::map<std::string, Dumps> made;
  if (auto it = made.find(binary); it != made.end()) return it->second;
  zbtest::TempDir user, install, work;
  const std::map<std::string, std::string> env = {{"BN_USER_DIRECTORY", user.path().string()},
                                                  {"BN_INSTALL_DIRECTORY", install.path().string()},
                                                  {"BN_UI_ENABLED", ""}};
  const std::string tools = ZB_TOOLS_DIR, db = (work / "view.bndb").string();
  const std::string before = (work / "before.txt").string(), after = (work / "after.txt").string();
  const auto created = zbtest::run_process({tools + "/bndb-create", binary, db}, env);
  EXPECT_EQ(created.exit_code, 0) << created.err;
  const auto dumped = zbtest::run_process({tools + "/bndb-analysis-dump", db, before, after}, env);
  EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
  return made[binary] = Dumps{zbtest::read_file(before), zbtest::read_file(after)};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The index of the first line that is `text`, or the number of lines.
size_t find_line(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) - lines.begin();
}

std::string hex(uint64_t v) { return fmt::format("{:#x}", v); }

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// The bytes of a section as llvm-readobj --hex-dump prints them, and its address.
std::vector<uint8_t> section_bytes(const std::string& file, const std::string& section, uint64_t& address) {
  static const std::regex row(R"(^0x([0-9a-fA-F]+) ((?:[0-9a-fA-F]{8} ){1,4}))");
  std::vector<uint8_t> out;
  std::istringstream in(
      zbtest::run_command(std::string(LLVM_READOBJ) + " --hex-dump=" + section + " " + zbtest::quoted(file)));
  bool first = true;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, row)) continue;
    if (first) address = std::stoull(m[1].str(), nullptr, 16);
    first = false;
    std::string digits = m[2].str();
    std::erase(digits, ' ');
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

class RuntimeFunctionDump : public testing::TestWithParam<std::string> {};

// Each .pdata record the analysis types (every one whose unwind flag is not the reserved 3) shows
// as a structure whose two members hold the record's two words.
TEST_P(RuntimeFunctionDump, EveryEntryShowsItsBeginAddressAndUnwindData) {
  const std::string file = std::string(ZB_FIXTURE_DIR) + "/" + GetParam();
  const zbtest::Node headers = zbtest::readobj(LLVM_READOBJ, "--file-headers", file);
  const zbtest::Node* optional = headers.find("ImageOptionalHeader");
  ASSERT_TRUE(optional);
  const uint64_t base = zbtest::num(*optional, "ImageBase");
  uint64_t pdata = 0;
  const std::vector<uint8_t> records = section_bytes(file, ".pdata", pdata);
  ASSERT_GE(records.size(), 16u);
  const zbtest::Node unwind = zbtest::readobj(LLVM_READOBJ, "--unwind", file);
  const zbtest::Node* info = unwind.child("UnwindInformation");
  ASSERT_TRUE(info);
  const auto functions = info->children_named("RuntimeFunction");
  ASSERT_EQ(functions.size(), records.size() / 8);

  const std::vector<std::string> after = lines_of(dumps(file).after);
  size_t typed = 0;
  for (size_t i = 0; i < functions.size(); ++i) {
    const uint64_t at_record = pdata + i * 8;
    const uint32_t begin = le32(records, i * 8), unwind_data = le32(records, i * 8 + 4);
    SCOPED_TRACE(hex(at_record));
    EXPECT_EQ(begin + base, zbtest::num(*functions[i], "Function"));
    const size_t open =
        find_line(after, at(at_record) + "_ZUVO_IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY __arm64_runtime_function_entry = {");
    if ((unwind_data & 3) == 3) {
      EXPECT_EQ(open, after.size());
      continue;
    }
    ++typed;
    ASSERT_LT(open + 3, after.size());
    EXPECT_EQ(after[open + 1], at(at_record) + "    RVA BeginAddress = " + hex(begin));
    EXPECT_EQ(after[open + 2], at(at_record + 4) + "    RVA UnwindData = " + hex(unwind_data));
    EXPECT_EQ(after[open + 3], at(at_record + 7) + "}");
  }
  EXPECT_GT(typed, 0u);
  // Before the analysis the records are raw bytes.
  EXPECT_EQ(dumps(file).before.find("__arm64_runtime_function_entry"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Arm64Images, RuntimeFunctionDump,
                         testing::Values("pe/library_aarch64.dll", "analysis_pe_runtime/fragments_aarch64.dll"),
                         zbtest::file_test_name);

// llvm-readobj's names that differ from the directory's member names.
const std::map<std::string, std::string> kOracleNames = {
    {"GuardCFCheckFunction", "GuardCFCheckFunctionPointer"},
    {"GuardCFCheckDispatch", "GuardCFDispatchFunctionPointer"},
};

class LoadConfigurationDump : public testing::TestWithParam<std::string> {};

// The directory shows as a structure with one line per member its Size holds, at the member's
// address, each with the value llvm-readobj reads there.
TEST_P(LoadConfigurationDump, TheDirectoryShowsItsMembersUpToItsSize) {
  const std::string file = std::string(ZB_FIXTURE_DIR) + "/" + GetParam();
  const zbtest::Node headers = zbtest::readobj(LLVM_READOBJ, "--file-headers", file);
  const zbtest::Node config = zbtest::readobj(LLVM_READOBJ, "--coff-load-config", file);
  const zbtest::Node* optional = headers.find("ImageOptionalHeader");
  const zbtest::Node* lc = config.child("LoadConfig");
  ASSERT_TRUE(optional && lc);
  ASSERT_EQ(zbtest::num(*optional, "Magic"), 0x20Bu) << "a PE32+ image";
  const zbtest::Node* dirs = optional->child("DataDirectory");
  ASSERT_TRUE(dirs);
  const uint64_t address = zbtest::num(*optional, "ImageBase") + zbtest::num(*dirs, "LoadConfigTableRVA");
  const uint64_t size = zbtest::num(*lc, "Size");
  std::map<std::string, uint64_t> oracle;
  for (const auto& [key, value] : lc->fields)
    if (auto v = zbtest::number(value)) oracle[kOracleNames.count(key) ? kOracleNames.at(key) : key] = *v;

  const std::vector<std::string> after = lines_of(dumps(file).after);
  size_t line =
      find_line(after, at(address) + "_ZUVO_IMAGE_LOAD_CONFIG_DIRECTORY64 __load_configuration_directory_table = {");
  ASSERT_LT(line, after.size());
  // The members in order, each on its own line at its address; a nested structure's members and
  // closing line (indented further) come between.
  auto next_member_line = [&] {
    while (++line < after.size()) {
      const std::string text = after[line].substr(std::min(after[line].size(), at(0).size()));
      if (text.rfind("        ", 0) != 0 && text != "    }") return true;
    }
    return false;
  };
  static const std::regex member(R"(^ {4}(\S.*) (\w+) = (.*)$)");
  for (const analysis_pe_test::DirectoryMember& m : analysis_pe_test::expected_members(true, size)) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(next_member_line());
    ASSERT_EQ(after[line].substr(0, at(0).size()), at(address + m.offset64));
    std::smatch parts;
    const std::string text = after[line].substr(at(0).size());
    ASSERT_TRUE(std::regex_match(text, parts, member)) << text;
    EXPECT_EQ(parts[2].str(), m.name);
    if (auto v = oracle.find(m.name); v != oracle.end()) {
      EXPECT_EQ(zbtest::number(parts[3].str().substr(0, parts[3].str().find(' '))), v->second) << text;
    }
  }
  // Then the line that closes the directory at its last byte.
  ASSERT_TRUE(next_member_line());
  EXPECT_EQ(after[line], at(address + size - 1) + "}");
}

INSTANTIATE_TEST_SUITE_P(Pe32PlusImages, LoadConfigurationDump,
                         testing::Values("pe/library_aarch64.dll", "pe/library_x86_64.dll",
                                         "analysis_pe_load_config/library_x86_64_0x60.dll",
                                         "analysis_pe_load_config/library_x86_64_0x94.dll",
                                         "analysis_pe_load_config/library_x86_64_0xA0.dll",
                                         "analysis_pe_load_config/library_x86_64_0xC8.dll",
                                         "analysis_pe_load_config/library_x86_64_0x100.dll"),
                         zbtest::file_test_name);

class RelocatedSlotDump : public testing::TestWithParam<std::string> {};

// Each slot of a relative relocation holds, once relocated at base 0, its explicit addend or the
// implicit one the file keeps in the slot; the dump shows the slot as a pointer with that value.
TEST_P(RelocatedSlotDump, RelativeSlotsShowAsPointerValues) {
  const std::string file = std::string(ZB_FIXTURE_DIR) + "/" + GetParam();
  const std::vector<uint8_t> bytes = zbtest::read_bytes(file);
  const zbtest::Node header = zbtest::readobj(LLVM_READOBJ, "--file-headers --sections", file);
  const size_t word = header.get("AddressSize") && *header.get("AddressSize") == "32bit" ? 4 : 8;
  // The file's bytes at an address, through the section that holds it.
  auto file_word = [&](uint64_t address) -> uint64_t {
    for (const zbtest::Node* s : header.child("Sections")->children_named("Section")) {
      const uint64_t start = zbtest::num(*s, "Address"), offset = zbtest::num(*s, "Offset");
      if (start && address >= start && address + word <= start + zbtest::num(*s, "Size")) {
        uint64_t v = 0;
        for (size_t i = word; i-- > 0;) v = v << 8 | bytes.at(offset + (address - start) + i);
        return v;
      }
    }
    ADD_FAILURE() << "no section holds " << hex(address);
    return 0;
  };
  static const std::regex relative(R"(^\s*0x([0-9A-Fa-f]+) R_\w+_RELATIVE - ?(0x[0-9A-Fa-f]+)?)");
  std::map<uint64_t, uint64_t> slots;
  std::istringstream relocs(zbtest::run_command(std::string(LLVM_READOBJ) + " --relocs " + zbtest::quoted(file)));
  for (std::string l; std::getline(relocs, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, relative)) continue;
    const uint64_t slot = std::stoull(m[1].str(), nullptr, 16);
    const uint64_t addend = m[2].matched ? std::stoull(m[2].str(), nullptr, 16) : 0;
    slots[slot] = addend ? addend : file_word(slot);
  }
  ASSERT_GE(slots.size(), 4u);

  const std::vector<std::string> after = lines_of(dumps(file).after);
  static const std::regex pointer(R"(^\S.*\*.* \w+ = (0x[0-9a-f]+)$)");
  for (const auto& [slot, value] : slots) {
    SCOPED_TRACE(hex(slot));
    std::vector<std::string> at_slot;
    for (const std::string& l : after)
      if (l.rfind(at(slot, word), 0) == 0) at_slot.push_back(l.substr(at(0, word).size()));
    ASSERT_EQ(at_slot.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(at_slot[0], m, pointer)) << at_slot[0];
    EXPECT_EQ(m[1].str(), hex(value));
  }
}

INSTANTIATE_TEST_SUITE_P(AndroidLibraries, RelocatedSlotDump,
                         testing::Values("analysis_elf/pointers-aarch64-relr.so",
                                         "analysis_elf/pointers-aarch64-aps2.so",
                                         "analysis_elf/pointers-x86_64-aps2.so",
                                         "analysis_elf/pointers-armv7-relr.so"),
                         zbtest::file_test_name);

}  // namespace
