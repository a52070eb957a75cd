// Header, segments, sections, dynamic entries and symbols, compared with llvm-readobj; the
// Android detection and the probe.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "readobj.hpp"
#include "zuvo/elf.hpp"

namespace zuvo_elf_test {
namespace {

using ZUVO::ELF::DynamicEntry;

class Layout : public ::testing::TestWithParam<std::string> {};

TEST_P(Layout, HeaderSegmentsAndSectionsMatchTheOracle) {
  const std::string path = GetParam();
  auto bin = ZUVO::ELF::Parser::parse(path);
  ASSERT_TRUE(bin);
  EXPECT_TRUE(ZUVO::ELF::is_elf(path));

  const auto h = oracle_header(path);
  EXPECT_EQ(static_cast<int>(bin->header().identity_class), h.klass);
  EXPECT_EQ(static_cast<int>(bin->header().identity_data), h.data);
  EXPECT_EQ(static_cast<int>(bin->header().file_type), h.type);
  EXPECT_EQ(bin->header().machine, h.machine);
  EXPECT_EQ(bin->entrypoint(), h.entry);

  const auto segments = oracle_segments(path);
  ASSERT_EQ(bin->segments().size(), segments.size());
  const auto bytes = zbtest::read_bytes(path);
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& e = segments[i];
    const auto& s = bin->segments()[i];
    SCOPED_TRACE(path + " segment " + std::to_string(i));
    EXPECT_EQ(s.type(), e.type);
    EXPECT_EQ(s.flags(), e.flags);
    EXPECT_EQ(s.file_offset(), e.offset);
    EXPECT_EQ(s.virtual_address(), e.vaddr);
    EXPECT_EQ(s.physical_address(), e.paddr);
    EXPECT_EQ(s.physical_size(), e.filesz);
    EXPECT_EQ(s.virtual_size(), e.memsz);
    EXPECT_EQ(s.alignment(), e.align);
    auto stream = s.stream();
    if (e.filesz == 0) {
      EXPECT_EQ(stream, nullptr);
      continue;
    }
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->size(), e.filesz);
    EXPECT_TRUE(std::equal(stream->content().begin(), stream->content().end(), bytes.begin() + e.offset));
  }
  EXPECT_EQ(bin->imagebase(), oracle_image_base(segments));

  // Every loadable segment answers for its first and last address; the address past its end
  // belongs to it only if another segment starts there.
  for (const auto& e : segments) {
    if (e.type != 1 || e.memsz == 0) continue;
    const auto* first = bin->segment_from_virtual_address(e.vaddr);
    const auto* last = bin->segment_from_virtual_address(e.vaddr + e.memsz - 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->virtual_address(), e.vaddr);
    ASSERT_EQ(last, first);
    const auto* past = bin->segment_from_virtual_address(e.vaddr + e.memsz);
    if (past) {
      EXPECT_NE(past->virtual_address(), e.vaddr);
    }
  }
  EXPECT_EQ(bin->segment_from_virtual_address(~uint64_t{0}), nullptr);

  const auto sections = oracle_sections(path);
  ASSERT_EQ(bin->sections().size(), sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    const auto& e = sections[i];
    const auto& s = bin->sections()[i];
    SCOPED_TRACE(path + " section " + e.name);
    EXPECT_EQ(s.name(), e.name);
    EXPECT_EQ(s.type(), e.type);
    EXPECT_EQ(s.address(), e.address);
    EXPECT_EQ(s.offset(), e.offset);
    EXPECT_EQ(s.size(), e.size);
  }
}

TEST_P(Layout, DynamicTableMatchesTheOracle) {
  const std::string path = GetParam();
  auto bin = ZUVO::ELF::Parser::parse(path);
  ASSERT_TRUE(bin);
  auto expected = oracle_dynamic(path);
  // The oracle lists the terminating NULL entry; the library stops before it.
  if (!expected.empty() && expected.back().tag == 0) expected.pop_back();
  ASSERT_EQ(bin->dynamic_entries().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& e = expected[i];
    const auto& d = bin->dynamic_entries()[i];
    EXPECT_EQ(static_cast<uint64_t>(d.tag()), e.tag);
    // Addresses print as hex, sizes as "N (bytes)"; other values are spelled out.
    if (e.value.rfind("0x", 0) == 0) {
      EXPECT_EQ(d.value(), std::stoull(e.value.substr(2), nullptr, 16)) << e.value;
    } else if (e.value.find(" (bytes)") != std::string::npos) {
      EXPECT_EQ(d.value(), std::stoull(e.value)) << e.value;
    }
    // get() finds the first entry of a tag.
    const DynamicEntry* first = bin->get(d.tag());
    ASSERT_NE(first, nullptr);
    EXPECT_LE(first, &d);
    EXPECT_EQ(first->tag(), d.tag());
  }
  EXPECT_EQ(bin->get(DynamicEntry::TAG::VERDEFNUM) != nullptr,
            std::any_of(expected.begin(), expected.end(), [](const auto& e) { return e.tag == 0x6ffffffd; }));
}

TEST_P(Layout, SymbolsMatchTheOracle) {
  const std::string path = GetParam();
  auto bin = ZUVO::ELF::Parser::parse(path);
  ASSERT_TRUE(bin);
  for (const bool dynamic : {true, false}) {
    const auto expected = oracle_symbols(path, dynamic);
    const auto& ours = dynamic ? bin->dynamic_symbols() : bin->symtab_symbols();
    ASSERT_EQ(ours.size(), expected.size()) << (dynamic ? "dynamic" : "static");
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& e = expected[i];
      const auto& s = ours[i];
      SCOPED_TRACE(path + " symbol " + e.name);
      if (s.type() != ZUVO::ELF::Symbol::STT_SECTION) {
        EXPECT_EQ(s.name(), e.name);
      }
      EXPECT_EQ(s.value(), e.value);
      EXPECT_EQ(s.size(), e.size);
      EXPECT_EQ(s.binding(), e.binding);
      EXPECT_EQ(s.type(), e.type);
      EXPECT_EQ(s.section_idx(), e.section);
      EXPECT_EQ(s.is_dynamic(), dynamic);
      EXPECT_EQ(s.is_imported(), e.section == 0 && !e.name.empty() && e.binding != 0);
    }
  }
  EXPECT_EQ(bin->symbols().size(), bin->dynamic_symbols().size() + bin->symtab_symbols().size());
}

INSTANTIATE_TEST_SUITE_P(Files, Layout, ::testing::ValuesIn(all_files()), zbtest::file_test_name);

// What makes each fixture Android (or not), checked against the oracle so that the fixture
// really has that trait.
TEST(Android, DetectedByNoteInterpreterOrTags) {
  struct Case {
    const char* file;
    bool android;
    const char* oracle_options;  // what the oracle must show for the reason
    const char* oracle_text;
  };
  const Case cases[] = {
      {"android-aarch64.so", true, "--dynamic-table", "ANDROID_RELA"},
      {"android-armv7-aps2.so", true, "--dynamic-table", "ANDROID_REL"},
      {"android-aarch64-exe", true, "--string-dump=.interp", "/system/bin/linker64"},
      {"android-note.so", true, "--notes", "Owner: Android"},
      {"linux-x86_64.so", false, nullptr, nullptr},
      {"linux-aarch64-pie", false, nullptr, nullptr},
      {"linux-x86_64-relr.so", false, nullptr, nullptr},
      {"linux-aarch64.o", false, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto bin = ZUVO::ELF::Parser::parse(fixture(c.file));
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->is_targeting_android(), c.android);
    if (c.oracle_options) {
      EXPECT_NE(run_readobj(c.oracle_options, fixture(c.file)).find(c.oracle_text), std::string::npos);
    }
  }
  // The executable is Android by its interpreter alone: no Android tags.
  auto exe = ZUVO::ELF::Parser::parse(fixture("android-aarch64-exe"));
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->interpreter(), "/system/bin/linker64");
  EXPECT_EQ(exe->get(DynamicEntry::TAG::ANDROID_RELA), nullptr);
  EXPECT_EQ(exe->get(DynamicEntry::TAG::ANDROID_REL), nullptr);
  auto note = ZUVO::ELF::Parser::parse(fixture("android-note.so"));
  ASSERT_TRUE(note);
  EXPECT_FALSE(note->has_interpreter());
  EXPECT_TRUE(note->dynamic_entries().size() > 0);
}

TEST(Probe, RecognisesOnlyElfFiles) {
  EXPECT_TRUE(ZUVO::ELF::is_elf(fixture("linux-x86_64.o")));
  EXPECT_FALSE(ZUVO::ELF::is_elf(std::string(ZB_SOURCE_DIR) + "/CMakeLists.txt"));
  EXPECT_FALSE(ZUVO::ELF::is_elf("/nonexistent/file"));
  EXPECT_FALSE(ZUVO::ELF::is_elf(std::string(ZB_FIXTURE_DIR)));  // a directory
  EXPECT_EQ(ZUVO::ELF::Parser::parse(std::string(ZB_SOURCE_DIR) + "/CMakeLists.txt"), nullptr);
  EXPECT_EQ(ZUVO::ELF::Parser::parse("/nonexistent/file"), nullptr);
  EXPECT_EQ(ZUVO::ELF::Parser::parse(std::string(ZB_FIXTURE_DIR)), nullptr);
  EXPECT_EQ(ZUVO::ELF::Parser::parse("/dev/zero"), nullptr);  // would never end

  // An identification of an unknown class or byte order is not ELF.
  auto bytes = zbtest::read_bytes(fixture("linux-x86_64.so"));
  for (const auto& [at, value] : {std::pair<size_t, uint8_t>{4, 3}, {5, 0}, {0, 0x7e}}) {
    auto copy = bytes;
    copy[at] = value;
    ZUVO::SpanStream stream(copy);
    EXPECT_FALSE(ZUVO::ELF::is_elf(stream));
    EXPECT_EQ(ZUVO::ELF::Parser::parse(std::span<const uint8_t>(copy)), nullptr);
  }
  ZUVO::SpanStream whole(bytes);
  EXPECT_TRUE(ZUVO::ELF::is_elf(whole));
}

}  // namespace
}  // namespace zuvo_elf_test

namespace zuvo_elf_test {
namespace {

// A segment's stream reads values in the file's byte order and keeps the file's bytes alive
// after the Binary is gone.
TEST(SegmentStream, ReadsInFileOrderAndOutlivesTheBinary) {
  for (const auto& [name, magic] : {std::pair<const char*, uint32_t>{"linux-aarch64-be.so", 0x7f454c46u},
                                    {"linux-aarch64.so", 0x464c457fu}}) {
    auto bin = ZUVO::ELF::Parser::parse(fixture(name));
    ASSERT_TRUE(bin) << name;
    const ZUVO::ELF::Segment* first = bin->segment_from_virtual_address(bin->imagebase());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->file_offset(), 0u);  // the first PT_LOAD maps the ELF header
    auto stream = first->stream();
    ASSERT_NE(stream, nullptr);
    bin.reset();
    auto value = stream->peek<uint32_t>(0);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, magic) << name;
    EXPECT_FALSE(stream->peek<uint32_t>(stream->size() - 3));
  }
}

}  // namespace
}  // namespace zuvo_elf_test
