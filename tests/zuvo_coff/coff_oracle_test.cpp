// The COFF object parser against llvm-readobj on objects compiled by clang and assembled by
// llvm-mc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "readobj_tree.h"
#include "zuvo/coff.hpp"
#include "zuvo/macho.hpp"
#include "zuvo/pe.hpp"

namespace {

using namespace ZUVO;
using zbtest::Node;
using zbtest::num;

// "name (N)" with a signed decimal N.
int64_t paren_decimal(const std::string& v) {
  size_t open = v.rfind('(');
  return open == std::string::npos ? INT64_MIN : std::stoll(v.substr(open + 1));
}

class CoffObject : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    path_ = zbtest::fixture_path("coff", GetParam());
    ASSERT_TRUE(std::filesystem::exists(path_));
    bin_ = COFF::Parser::parse(path_, COFF::ParserConfig());
    ASSERT_TRUE(bin_);
  }
  std::string path_;
  std::unique_ptr<COFF::Binary> bin_;
};

TEST_P(CoffObject, ProbesAsCoffOnly) {
  EXPECT_TRUE(COFF::is_coff(path_));
  EXPECT_FALSE(PE::is_pe(path_));
  EXPECT_FALSE(MachO::is_macho(path_));
  EXPECT_EQ(bin_->format(), Binary::FORMATS::COFF);
}

TEST_P(CoffObject, HeaderSectionsAndRelocationsMatchReadobj) {
  Node o = zbtest::readobj(LLVM_READOBJ, "--file-headers --sections --relocations --expand-relocs", path_);
  const Node* fh = o.child("ImageFileHeader");
  ASSERT_TRUE(fh);
  const auto& h = bin_->header();
  EXPECT_EQ(h.kind, COFF::Header::KIND::REGULAR);
  EXPECT_EQ(uint64_t(h.machine), num(*fh, "Machine"));
  EXPECT_EQ(h.nb_sections, num(*fh, "SectionCount"));
  EXPECT_EQ(h.timedatestamp, num(*fh, "TimeDateStamp"));
  EXPECT_EQ(h.pointerto_symbol_table, num(*fh, "PointerToSymbolTable"));
  EXPECT_EQ(h.nb_symbols, num(*fh, "SymbolCount"));
  EXPECT_EQ(bin_->string_table().size(), num(*fh, "StringTableSize"));
  EXPECT_EQ(h.characteristics, zbtest::number(fh->child("Characteristics")->header));

  auto sections = o.child("Sections")->children_named("Section");
  ASSERT_EQ(sections.size(), bin_->sections().size());
  const Node* rel_root = o.child("Relocations");
  ASSERT_TRUE(rel_root);
  size_t with_relocs = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Node& s = *sections[i];
    const COFF::Section& ours = bin_->sections()[i];
    SCOPED_TRACE(ours.name);
    EXPECT_EQ(ours.name, zbtest::text_of(*s.get("Name")));
    EXPECT_EQ(ours.sizeof_raw_data, num(s, "RawDataSize"));
    EXPECT_EQ(ours.pointerto_raw_data, num(s, "PointerToRawData"));
    EXPECT_EQ(ours.pointerto_relocation, num(s, "PointerToRelocations"));
    EXPECT_EQ(ours.numberof_relocations, num(s, "RelocationCount"));
    EXPECT_EQ(ours.characteristics, zbtest::number(s.child("Characteristics")->header));
    ASSERT_EQ(ours.relocations.size(), ours.numberof_relocations);
    if (ours.relocations.empty()) continue;
    const Node& block = rel_root->children[with_relocs++];
    EXPECT_EQ(block.name, "Section (" + std::to_string(i + 1) + ") " + ours.name);
    auto relocs = block.children_named("Relocation");
    ASSERT_EQ(relocs.size(), ours.relocations.size());
    for (size_t k = 0; k < relocs.size(); ++k) {
      const COFF::Relocation& r = ours.relocations[k];
      EXPECT_EQ(r.address, num(*relocs[k], "Offset"));
      EXPECT_EQ(r.type, paren_decimal(*relocs[k]->get("Type")));
      EXPECT_EQ(r.symbol_index, num(*relocs[k], "SymbolIndex"));
      const COFF::Symbol* sym = bin_->symbol_at(r.symbol_index);
      ASSERT_TRUE(sym);
      EXPECT_EQ(sym->name, *relocs[k]->get("Symbol"));
    }
  }
  EXPECT_EQ(with_relocs, rel_root->children.size());
}

TEST_P(CoffObject, SymbolsMatchReadobj) {
  Node o = zbtest::readobj(LLVM_READOBJ, "--symbols", path_);
  auto symbols = o.child("Symbols")->children_named("Symbol");
  ASSERT_EQ(symbols.size(), bin_->symbols().size());
  uint32_t index = 0;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Node& s = *symbols[i];
    const COFF::Symbol& ours = bin_->symbols()[i];
    SCOPED_TRACE(ours.name);
    EXPECT_EQ(ours.index, index);
    EXPECT_EQ(ours.name, *s.get("Name"));
    EXPECT_EQ(ours.value, num(s, "Value"));
    EXPECT_EQ(ours.section_number, paren_decimal(*s.get("Section")));
    EXPECT_EQ(ours.type & 0xF, num(s, "BaseType"));
    EXPECT_EQ((ours.type >> 4) & 0xF, num(s, "ComplexType"));
    EXPECT_EQ(uint64_t(ours.storage_class), num(s, "StorageClass"));
    EXPECT_EQ(ours.nb_aux, num(s, "AuxSymbolCount"));
    ASSERT_EQ(ours.auxiliary_symbols.size(), ours.nb_aux);
    if (const Node* def = s.child("AuxSectionDef")) {
      const auto& aux = ours.auxiliary_symbols.at(0);
      EXPECT_EQ(aux.type, COFF::AuxiliarySymbol::TYPE::SECTION_DEFINITION);
      EXPECT_EQ(aux.length, num(*def, "Length"));
      EXPECT_EQ(aux.nb_relocs, num(*def, "RelocationCount"));
      EXPECT_EQ(aux.checksum, num(*def, "Checksum"));
      EXPECT_EQ(aux.section_number, num(*def, "Number"));
      EXPECT_EQ(aux.selection, num(*def, "Selection"));
    }
    if (const std::string* file = s.get("AuxFileRecord")) {
      EXPECT_EQ(ours.auxiliary_symbols.at(0).filename, *file);
    }
    index += 1 + ours.nb_aux;
  }
}

std::string name_of(const ::testing::TestParamInfo<std::string>& p) {
  return p.param.substr(0, p.param.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Objects, CoffObject,
                         ::testing::Values("library_x86_64.obj", "library_aarch64.obj", "library_i686.obj"),
                         name_of);

TEST(CoffBigObj, HeaderAndHighSectionNumbers) {
  const std::string path = zbtest::fixture_path("coff", "bigobj.obj");
  ASSERT_TRUE(COFF::is_coff(path));
  auto bin = COFF::Parser::parse(path, COFF::ParserConfig());
  ASSERT_TRUE(bin);
  Node o = zbtest::readobj(LLVM_READOBJ, "--file-headers", path);
  const Node* fh = o.child("ImageFileHeader");
  ASSERT_TRUE(fh);
  EXPECT_EQ(bin->header().kind, COFF::Header::KIND::BIGOBJ);
  EXPECT_EQ(uint64_t(bin->machine()), num(*fh, "Machine"));
  EXPECT_EQ(bin->header().nb_sections, num(*fh, "SectionCount"));
  EXPECT_EQ(bin->header().pointerto_symbol_table, num(*fh, "PointerToSymbolTable"));
  EXPECT_EQ(bin->header().nb_symbols, num(*fh, "SymbolCount"));
  EXPECT_GT(bin->sections().size(), 65279u);
  EXPECT_EQ(bin->sections().size(), bin->header().nb_sections);
  // The marker section comes after the 65300 generated ones, so its number needs the wide field.
  const COFF::Symbol* marker = nullptr;
  for (const auto& s : bin->symbols()) {
    if (s.name == "marker") marker = &s;
  }
  ASSERT_TRUE(marker);
  EXPECT_GT(marker->section_number, 65300);
  ASSERT_TRUE(bin->section_of(marker->section_number));
  EXPECT_EQ(bin->section_of(marker->section_number)->name, ".marker");
  EXPECT_TRUE(marker->is_external());
}

}  // namespace
