// Records the C type parser reads from real headers, laid out as the compiler lays them out: an
// anonymous member whose fields are all inside anonymous members of its own (the shape of the
// system's struct tcphdr), keeping every field at the compiler's offset.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "binaryninjaapi.h"

namespace {

using namespace BinaryNinja;
namespace fs = std::filesystem;

// The types a header declares, parsed for Linux x86-64.
std::map<QualifiedName, Ref<Type>> parse_header(const std::string& text) {
  std::string dir = (fs::temp_directory_path() / "zb-parser-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    ADD_FAILURE() << "mkdtemp failed";
    return {};
  }
  const fs::path header = fs::path(dir) / "records.h";
  std::ofstream(header) << text;
  std::map<QualifiedName, Ref<Type>> types, variables, functions;
  std::string errors;
  Ref<Platform> platform = Platform::GetByName("linux-x86_64");
  EXPECT_TRUE(platform->ParseTypesFromSourceFile(header.string(), types, variables, functions, errors)) << errors;
  fs::remove_all(dir);
  return types;
}

// A member's type, offset and bit field, as the compiler places them (clang's layout for x86-64).
struct Placed {
  std::string name;
  uint64_t offset;
  uint8_t bit_position;
  uint8_t bit_width;
  bool operator==(const Placed&) const = default;
};

void PrintTo(const Placed& p, std::ostream* out) {
  *out << p.name << " at " << p.offset << "." << int(p.bit_position) << " : " << int(p.bit_width);
}

// The fields of `type`, with those of its anonymous members in place at their offsets from its start.
std::vector<Placed> flattened(const Ref<Type>& type, uint64_t base = 0) {
  std::vector<Placed> out;
  for (const StructureMember& m : type->GetStructure()->GetMembers()) {
    if (m.name.empty() && m.type->GetStructure()) {
      for (const Placed& inner : flattened(m.type, base + m.offset)) out.push_back(inner);
      continue;
    }
    out.push_back({m.name, base + m.offset, m.bitPosition, m.bitWidth});
  }
  return out;
}

TEST(CParserRecords, AnAnonymousMemberOfOnlyAnonymousMembersKeepsItsFields) {
  const auto types = parse_header(
      "struct header {\n"
      "  unsigned short kind;\n"
      "  union {\n"
      "    struct { unsigned short port; unsigned char low : 4, high : 4; };\n"
      "    struct { unsigned int whole; };\n"
      "  };\n"
      "  struct { struct { int deep; }; } nested;\n"
      "};\n");
  ASSERT_TRUE(types.contains(QualifiedName("header")));
  const Ref<Type> header = types.at(QualifiedName("header"));
  ASSERT_TRUE(header->GetStructure());
  EXPECT_EQ(header->GetWidth(), 12u);
  const std::vector<Placed> expected = {
      {"kind", 0, 0, 0}, {"port", 4, 0, 0},  {"low", 6, 0, 4},
      {"high", 6, 4, 4}, {"whole", 4, 0, 0}, {"nested", 8, 0, 0},
  };
  EXPECT_EQ(flattened(header), expected);
  // The named member's own anonymous member is in place too.
  const StructureMember nested = header->GetStructure()->GetMembers().back();
  EXPECT_EQ(flattened(nested.type), (std::vector<Placed>{{"deep", 0, 0, 0}}));
}

}  // namespace
