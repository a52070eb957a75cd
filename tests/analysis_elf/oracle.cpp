/*
 * Builds a test oracle for a shared object from llvm-readobj's expanded output plus the file's raw
 * bytes, without using the analysis under test. read_facts fills ElfFacts with sections, PT_LOAD
 * segments, defined dynamic symbols and every relocation; read_layout fills only sections and
 * bytes. The ElfFacts methods answer from that data alone. file_word reads a little-endian word
 * through a section, and relocated_value adds symbol and addend as the dynamic linker would.
 * target_kind and c_string_length classify where a pointer lands, and slot_type turns that class
 * into the expected type text.
 */
#include "oracle.h"

#include "files.h"
#include "readobj_tree.h"

namespace analysis_elf_test {

namespace {

// Text before the first space; for "abc (3)" it gives "abc". With no space, find returns npos and
// the whole text is kept.
std::string first_word(const std::string& text) { return text.substr(0, text.find(' ')); }

void read_segments(const zbtest::Node& tree, ElfFacts& facts) {
  const zbtest::Node* headers = tree.child("ProgramHeaders");
  if (!headers) return;
  for (const zbtest::Node* h : headers->children_named("ProgramHeader")) {
    // Only loadable segments are kept.
    if (!h->get("Type")->starts_with("PT_LOAD")) continue;
    const zbtest::Node* flags = h->child("Flags");
    facts.segments.push_back({zbtest::num(*h, "VirtualAddress"), zbtest::num(*h, "Offset"), zbtest::num(*h, "FileSize"),
                              zbtest::num(*h, "MemSize"),
                              static_cast<uint32_t>(flags ? zbtest::number(flags->header).value_or(0) : 0)});
  }
}

void read_sections(const zbtest::Node& tree, ElfFacts& facts) {
  // Any value other than "32bit" means 8-byte addresses.
  if (const std::string* size = tree.get("AddressSize")) facts.address_size = *size == "32bit" ? 4 : 8;
  if (const zbtest::Node* sections = tree.child("Sections")) {
    for (const zbtest::Node* s : sections->children_named("Section")) {
      OracleSection section{zbtest::num(*s, "Address"), zbtest::num(*s, "Offset"), zbtest::num(*s, "Size"),
                            zbtest::num(*s, "EntrySize")};
      // Keyed by the name's first word, so a later section with the same name replaces an earlier
      // one.
      facts.sections[first_word(*s->get("Name"))] = section;
    }
  }
}

}  // namespace

ElfFacts read_layout(const std::string& path) {
  ElfFacts facts;
  facts.bytes = zbtest::read_bytes(path);
  // Only section headers are requested, so relocations, symbols and segments stay empty.
  read_sections(zbtest::readobj(LLVM_READOBJ, "--section-headers", path), facts);
  return facts;
}

ElfFacts read_facts(const std::string& path) {
  ElfFacts facts;
  facts.bytes = zbtest::read_bytes(path);
  const zbtest::Node tree =
      zbtest::readobj(LLVM_READOBJ, "--relocs --expand-relocs --dyn-symbols --section-headers --program-headers", path);
  read_sections(tree, facts);
  read_segments(tree, facts);
  if (const zbtest::Node* symbols = tree.child("DynamicSymbols")) {
    for (const zbtest::Node* s : symbols->children_named("Symbol")) {
      const std::string name = first_word(*s->get("Name"));
      // Undefined symbols are left out so that relocated_value returns nullopt for them.
      if (name.empty() || s->get("Section")->starts_with("Undefined")) continue;
      facts.defined_symbols[name] = zbtest::num(*s, "Value");
      // Indexed by value so target_kind can tell a data symbol in an executable segment from code.
      if (s->get("Type")->starts_with("Object")) facts.object_symbols[zbtest::num(*s, "Value")] = name;
    }
  }
  if (const zbtest::Node* relocations = tree.child("Relocations")) {
    for (const zbtest::Node& table : relocations->children) {
      // The table's section name is the last space-separated word of its header.
      const std::string section = table.name.substr(table.name.rfind(' ') + 1);
      for (const zbtest::Node* r : table.children_named("Relocation")) {
        OracleRelocation entry;
        entry.offset = zbtest::num(*r, "Offset");
        entry.type = first_word(*r->get("Type"));
        entry.symbol = first_word(*r->get("Symbol"));
        if (entry.symbol == "-") entry.symbol.clear();
        if (const std::string* addend = r->get("Addend")) {
          // The magnitude is parsed without its minus sign and negated afterwards; "-0x10" gives
          // -16.
          entry.addend = static_cast<int64_t>(zbtest::number(addend->starts_with("-") ? addend->substr(1) : *addend)
                                                  .value_or(0));
          if (addend->starts_with("-")) entry.addend = -*entry.addend;
        }
        entry.section = section;
        facts.relocations.push_back(entry);
      }
    }
  }
  return facts;
}

uint64_t ElfFacts::file_word(uint64_t address) const {
  // Sections are tried in name order. The first that holds all address_size bytes, both inside the
  // section and inside the file, is used. With 8-byte words and a section at 0x1000 of size 0x10,
  // 0x1008 is read but 0x1009 is not (0x1011 > 0x1010).
  for (const auto& [name, s] : sections) {
    if (address < s.address || address + address_size > s.address + s.size || s.offset + s.size > bytes.size())
      continue;
    uint64_t value = 0;
    for (size_t i = 0; i < address_size; ++i)
      value |= uint64_t{bytes[s.offset + (address - s.address) + i]} << (8 * i);
    return value;
  }
  return 0;
}

std::optional<uint64_t> ElfFacts::relocated_value(const OracleRelocation& r) const {
  uint64_t symbol = 0;
  if (!r.symbol.empty()) {
    auto found = defined_symbols.find(r.symbol);
    if (found == defined_symbols.end()) return std::nullopt;
    symbol = found->second;
  }
  const bool explicit_addend = r.section.starts_with(".rela");
  // REL tables keep the addend in the slot itself, so it is read from the file; RELA entries carry
  // it explicitly.
  const uint64_t addend = explicit_addend ? static_cast<uint64_t>(r.addend.value_or(0)) : file_word(r.offset);
  // On 32-bit objects the sum is cut to 32 bits: symbol 0 with addend -4 gives 0xfffffffc.
  const uint64_t mask = address_size == 8 ? ~uint64_t{0} : 0xffffffffull;
  return (symbol + addend) & mask;
}

bool ElfFacts::from_packed_or_relr(const OracleRelocation& r) {
  return r.section == ".rela.dyn" || r.section == ".rel.dyn" || r.section == ".relr.dyn";
}

bool ElfFacts::left_as_processed(const OracleRelocation& r) const {
  // A RELA slot already holding a nonzero word in the file counts as written, and the tests expect
  // the view to keep that word.
  return r.section.starts_with(".rela") && file_word(r.offset) != 0;
}

size_t ElfFacts::c_string_length(uint64_t target) const {
  for (const OracleSegment& s : segments) {
    // Only the segment's file-backed bytes count, so an address past file_size yields no string.
    if (target < s.address || target - s.address >= s.file_size) continue;
    size_t length = 0;
    for (uint64_t at = s.offset + (target - s.address); at < s.offset + s.file_size && at < bytes.size(); ++at) {
      if (bytes[at] == 0) return length;
      // A byte outside printable ASCII (0x20 to 0x7e) means this is not a string, and 0 is
      // returned.
      if (bytes[at] < 0x20 || bytes[at] > 0x7e) return 0;
      ++length;
    }
    // Reaching the end of the segment's file bytes without a zero byte also gives 0.
    return 0;
  }
  return 0;
}

TargetKind ElfFacts::target_kind(uint64_t target) const {
  for (const OracleSegment& s : segments) {
    if (target < s.address || target - s.address >= s.memory_size) continue;
    // Flags 5 is read plus execute: code unless a data symbol sits at the target. Flags 4 is
    // read-only and needs at least four printable characters. Any other flags, or no covering
    // segment, give Other.
    if (s.flags == 5) return object_symbols.count(target) ? TargetKind::Other : TargetKind::Code;
    if (s.flags == 4) return c_string_length(target) >= 4 ? TargetKind::CString : TargetKind::Other;
    return TargetKind::Other;
  }
  return TargetKind::Other;
}

std::string ElfFacts::slot_type(TargetKind kind) {
  switch (kind) {
    case TargetKind::Code: return "void (*)()";
    case TargetKind::CString: return "char* const";
    case TargetKind::Other: break;
  }
  return "void*";
}

}  // namespace analysis_elf_test
