// The PE parser against llvm-readobj on DLLs built by clang and lld-link.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "pe_fixture.hpp"
#include "zuvo/coff.hpp"
#include "zuvo/macho.hpp"
#include "zuvo/pe.hpp"

namespace {

using namespace ZUVO;
using zbtest::Node;
using zbtest::num;
using zbtest::PeFixture;

TEST_P(PeFixture, ProbesAsPeAndNothingElse) {
  EXPECT_TRUE(PE::is_pe(path_));
  EXPECT_FALSE(COFF::is_coff(path_));
  EXPECT_FALSE(MachO::is_macho(path_));
}

TEST_P(PeFixture, HeadersMatchReadobj) {
  Node o = oracle("--file-headers");
  const Node* fh = o.child("ImageFileHeader");
  const Node* oh = o.child("ImageOptionalHeader");
  ASSERT_TRUE(fh && oh);
  const auto& h = bin_->header();
  EXPECT_EQ(uint64_t(h.machine), num(*fh, "Machine"));
  EXPECT_EQ(h.numberof_sections, num(*fh, "SectionCount"));
  EXPECT_EQ(h.time_date_stamp, num(*fh, "TimeDateStamp"));
  EXPECT_EQ(h.sizeof_optional_header, num(*fh, "OptionalHeaderSize"));
  ASSERT_TRUE(fh->child("Characteristics"));
  EXPECT_EQ(h.characteristics, zbtest::number(fh->child("Characteristics")->header));

  const auto& opt = bin_->optional_header();
  EXPECT_EQ(uint64_t(bin_->type()), num(*oh, "Magic"));
  EXPECT_EQ(opt.addressof_entrypoint, num(*oh, "AddressOfEntryPoint"));
  EXPECT_EQ(opt.baseof_code, num(*oh, "BaseOfCode"));
  EXPECT_EQ(bin_->imagebase(), num(*oh, "ImageBase"));
  EXPECT_EQ(opt.section_alignment, num(*oh, "SectionAlignment"));
  EXPECT_EQ(opt.file_alignment, num(*oh, "FileAlignment"));
  EXPECT_EQ(opt.sizeof_image, num(*oh, "SizeOfImage"));
  EXPECT_EQ(opt.sizeof_headers, num(*oh, "SizeOfHeaders"));
  EXPECT_EQ(opt.subsystem, num(*oh, "Subsystem"));
  EXPECT_EQ(opt.sizeof_stack_reserve, num(*oh, "SizeOfStackReserve"));
  EXPECT_EQ(opt.sizeof_heap_commit, num(*oh, "SizeOfHeapCommit"));
  EXPECT_EQ(opt.numberof_rva_and_size, num(*oh, "NumberOfRvaAndSize"));
  ASSERT_TRUE(oh->child("Characteristics"));
  EXPECT_EQ(opt.dll_characteristics, zbtest::number(oh->child("Characteristics")->header));
  if (bin_->type() == PE::PE_TYPE::PE32) {
    EXPECT_EQ(opt.baseof_data, num(*oh, "BaseOfData"));
  }

  // Data directories, in the oracle's naming.
  const Node* dd = oh->child("DataDirectory");
  ASSERT_TRUE(dd);
  const std::pair<const char*, PE::DataDirectory::TYPES> dirs[] = {
      {"ExportTable", PE::DataDirectory::TYPES::EXPORT_TABLE},
      {"ImportTable", PE::DataDirectory::TYPES::IMPORT_TABLE},
      {"ResourceTable", PE::DataDirectory::TYPES::RESOURCE_TABLE},
      {"ExceptionTable", PE::DataDirectory::TYPES::EXCEPTION_TABLE},
      {"CertificateTable", PE::DataDirectory::TYPES::CERTIFICATE_TABLE},
      {"BaseRelocationTable", PE::DataDirectory::TYPES::BASE_RELOCATION_TABLE},
      {"Debug", PE::DataDirectory::TYPES::DEBUG_DIR},
      {"Architecture", PE::DataDirectory::TYPES::ARCHITECTURE},
      {"GlobalPtr", PE::DataDirectory::TYPES::GLOBAL_PTR},
      {"TLSTable", PE::DataDirectory::TYPES::TLS_TABLE},
      {"LoadConfigTable", PE::DataDirectory::TYPES::LOAD_CONFIG_TABLE},
      {"BoundImport", PE::DataDirectory::TYPES::BOUND_IMPORT},
      {"IAT", PE::DataDirectory::TYPES::IAT},
      {"DelayImportDescriptor", PE::DataDirectory::TYPES::DELAY_IMPORT_DESCRIPTOR},
      {"CLRRuntimeHeader", PE::DataDirectory::TYPES::CLR_RUNTIME_HEADER},
      {"Reserved", PE::DataDirectory::TYPES::RESERVED},
  };
  EXPECT_EQ(bin_->data_directories().size(), 16u);
  for (const auto& [name, type] : dirs) {
    SCOPED_TRACE(name);
    const PE::DataDirectory* d = bin_->data_directory(type);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type(), type);
    EXPECT_EQ(d->RVA(), num(*dd, std::string(name) + "RVA"));
    EXPECT_EQ(d->size(), num(*dd, std::string(name) + "Size"));
  }
  EXPECT_EQ(bin_->data_directory(PE::DataDirectory::TYPES::UNKNOWN), nullptr);
}

TEST_P(PeFixture, SectionsMatchReadobj) {
  Node o = oracle("--sections");
  const Node* list = o.child("Sections");
  ASSERT_TRUE(list);
  auto sections = list->children_named("Section");
  ASSERT_EQ(sections.size(), bin_->sections().size());
  for (size_t i = 0; i < sections.size(); ++i) {
    const Node& s = *sections[i];
    const PE::Section& ours = bin_->sections()[i];
    SCOPED_TRACE(ours.name);
    EXPECT_EQ(ours.name, zbtest::text_of(*s.get("Name")));
    EXPECT_EQ(ours.virtual_size, num(s, "VirtualSize"));
    EXPECT_EQ(ours.virtual_address, num(s, "VirtualAddress"));
    EXPECT_EQ(ours.sizeof_raw_data, num(s, "RawDataSize"));
    EXPECT_EQ(ours.pointerto_raw_data, num(s, "PointerToRawData"));
    EXPECT_EQ(ours.numberof_relocations, num(s, "RelocationCount"));
    ASSERT_TRUE(s.child("Characteristics"));
    EXPECT_EQ(ours.characteristics, zbtest::number(s.child("Characteristics")->header));
    // Address conversions follow the section table.
    if (ours.sizeof_raw_data > 0) {
      EXPECT_EQ(bin_->rva_to_offset(ours.virtual_address).value_or(~0ull), ours.pointerto_raw_data);
      EXPECT_EQ(bin_->offset_to_virtual_address(ours.pointerto_raw_data + 4).value_or(0),
                bin_->imagebase() + ours.virtual_address + 4);
      EXPECT_EQ(bin_->offset_to_virtual_address(ours.pointerto_raw_data, 0x1000).value_or(0),
                0x1000u + ours.virtual_address);
    }
  }
  // Past the end of the file nothing maps.
  EXPECT_FALSE(bin_->offset_to_virtual_address(std::filesystem::file_size(path_) + 10));
}

TEST_P(PeFixture, ExportsMatchReadobj) {
  Node o = oracle("--coff-exports");
  auto exports = o.children_named("Export");
  if (exports.empty()) {
    EXPECT_TRUE(!bin_->get_export() || bin_->get_export()->entries.empty());
    return;
  }
  ASSERT_TRUE(bin_->get_export());
  const auto& entries = bin_->get_export()->entries;
  ASSERT_EQ(entries.size(), exports.size());
  for (size_t i = 0; i < exports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].ordinal, num(*exports[i], "Ordinal"));
    EXPECT_EQ(entries[i].name, *exports[i]->get("Name"));
    EXPECT_EQ(entries[i].address, num(*exports[i], "RVA"));
    EXPECT_FALSE(entries[i].is_forwarded);
  }
  EXPECT_NE(bin_->get_export()->name.find(GetParam().substr(0, 3)), std::string::npos);
}

TEST_P(PeFixture, ImportsMatchReadobj) {
  Node o = oracle("--coff-imports");
  auto imports = o.children_named("Import");
  ASSERT_EQ(bin_->imports().size(), imports.size());
  const uint64_t slot = bin_->is_64() ? 8 : 4;
  for (size_t i = 0; i < imports.size(); ++i) {
    const Node& imp = *imports[i];
    const PE::Import& ours = bin_->imports()[i];
    EXPECT_EQ(ours.name, *imp.get("Name"));
    EXPECT_EQ(ours.import_lookup_table_rva, num(imp, "ImportLookupTableRVA"));
    EXPECT_EQ(ours.import_address_table_rva, num(imp, "ImportAddressTableRVA"));
    auto symbols = imp.all("Symbol");
    ASSERT_EQ(ours.entries.size(), symbols.size());
    for (size_t k = 0; k < symbols.size(); ++k) {
      SCOPED_TRACE(symbols[k]);
      const PE::ImportEntry& e = ours.entries[k];
      // "name (hint)" for imports by name, " (ordinal)" for imports by ordinal.
      const size_t paren = symbols[k].rfind('(');
      EXPECT_EQ(e.name, paren == 0 ? "" : zbtest::trim(symbols[k].substr(0, paren)));
      const uint64_t number = std::stoull(symbols[k].substr(symbols[k].rfind('(') + 1));
      EXPECT_EQ(e.is_ordinal ? e.ordinal : e.hint, number);
      EXPECT_EQ(e.iat_address, ours.import_address_table_rva + k * slot);
    }
  }
  if (GetParam().starts_with("library_")) {
    ASSERT_EQ(bin_->imports().size(), 1u);
    // dep_twice is imported by ordinal only (NONAME in the definition file).
    bool by_ordinal = false;
    for (const auto& e : bin_->imports()[0].entries) by_ordinal |= e.is_ordinal && e.ordinal == 7;
    EXPECT_TRUE(by_ordinal);
  }
}

INSTANTIATE_TEST_SUITE_P(Dlls, PeFixture, ::testing::ValuesIn(zbtest::pe_fixtures()),
                         zbtest::file_test_name);

}  // namespace
