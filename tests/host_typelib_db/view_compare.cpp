#include "view_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace tldb_test {

using namespace BinaryNinja;

namespace {

std::string name_of(const Ref<Architecture>& a) { return a ? a->GetName() : "(none)"; }
std::string name_of(const Ref<Platform>& p) { return p ? p->GetName() : "(none)"; }

bool same_type(const Ref<Type>& a, const Ref<Type>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

void expect_layout_equal(BinaryView* a, BinaryView* b) {
  EXPECT_EQ(a->GetTypeName(), b->GetTypeName());
  EXPECT_EQ(a->GetStart(), b->GetStart());
  EXPECT_EQ(a->GetEnd(), b->GetEnd());
  EXPECT_EQ(a->GetImageBase(), b->GetImageBase());
  EXPECT_EQ(a->GetEntryPoint(), b->GetEntryPoint());
  EXPECT_EQ(a->GetAddressSize(), b->GetAddressSize());
  EXPECT_EQ(BNIsBigEndian(a->GetObject()), BNIsBigEndian(b->GetObject()));
  EXPECT_EQ(name_of(a->GetDefaultArchitecture()), name_of(b->GetDefaultArchitecture()));
  EXPECT_EQ(name_of(a->GetDefaultPlatform()), name_of(b->GetDefaultPlatform()));

  size_t na = 0, nb = 0;
  BNSegmentInfo* sa = BNGetSegments(a->GetObject(), &na);
  BNSegmentInfo* sb = BNGetSegments(b->GetObject(), &nb);
  EXPECT_EQ(na, nb);
  for (size_t i = 0; i < std::min(na, nb); ++i) {
    EXPECT_EQ(sa[i].start, sb[i].start);
    EXPECT_EQ(sa[i].length, sb[i].length);
    EXPECT_EQ(sa[i].data_offset, sb[i].data_offset);
    EXPECT_EQ(sa[i].data_length, sb[i].data_length);
    EXPECT_EQ(sa[i].flags, sb[i].flags);
  }
  BNFreeSegmentList(sa);
  BNFreeSegmentList(sb);
  BNSectionInfo* ca = BNGetSections(a->GetObject(), &na);
  BNSectionInfo* cb = BNGetSections(b->GetObject(), &nb);
  EXPECT_EQ(na, nb);
  for (size_t i = 0; i < std::min(na, nb); ++i) {
    EXPECT_STREQ(ca[i].name, cb[i].name);
    EXPECT_EQ(ca[i].start, cb[i].start);
    EXPECT_EQ(ca[i].length, cb[i].length);
    EXPECT_EQ(ca[i].flags, cb[i].flags);
  }
  BNFreeSectionList(ca, na);
  BNFreeSectionList(cb, nb);

  // Every byte, written ones included.
  EXPECT_EQ(a->ReadBuffer(a->GetStart(), a->GetLength()), b->ReadBuffer(b->GetStart(), b->GetLength()));
}

void expect_types_equal(BinaryView* a, BinaryView* b) {
  const auto ta = a->GetTypes();
  const auto tb = b->GetTypes();
  EXPECT_EQ(ta.size(), tb.size());
  for (const auto& [name, type] : ta) {
    SCOPED_TRACE(name.GetString());
    auto it = tb.find(name);
    ASSERT_NE(it, tb.end());
    EXPECT_TRUE(same_type(type, it->second));
    EXPECT_EQ(a->GetTypeId(name), b->GetTypeId(name));
    EXPECT_EQ(a->IsTypeAutoDefined(name), b->IsTypeAutoDefined(name));
  }
}

void expect_symbols_equal(BinaryView* a, BinaryView* b) {
  const auto sa = a->GetSymbols();
  const auto sb = b->GetSymbols();
  ASSERT_EQ(sa.size(), sb.size());
  for (size_t i = 0; i < sa.size(); ++i) {
    SCOPED_TRACE(sa[i]->GetRawName());
    EXPECT_EQ(sa[i]->GetType(), sb[i]->GetType());
    EXPECT_EQ(sa[i]->GetBinding(), sb[i]->GetBinding());
    EXPECT_EQ(sa[i]->GetShortName(), sb[i]->GetShortName());
    EXPECT_EQ(sa[i]->GetFullName(), sb[i]->GetFullName());
    EXPECT_EQ(sa[i]->GetRawName(), sb[i]->GetRawName());
    EXPECT_EQ(sa[i]->GetAddress(), sb[i]->GetAddress());
    EXPECT_EQ(sa[i]->GetOrdinal(), sb[i]->GetOrdinal());
    EXPECT_EQ(sa[i]->GetNameSpace(), sb[i]->GetNameSpace());
    EXPECT_EQ(sa[i]->IsAutoDefined(), sb[i]->IsAutoDefined());
  }
  // The symbol that names each address is the same one.
  for (const auto& s : sa) {
    Ref<Symbol> x = a->GetSymbolByAddress(s->GetAddress(), s->GetNameSpace());
    Ref<Symbol> y = b->GetSymbolByAddress(s->GetAddress(), s->GetNameSpace());
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->GetRawName(), y->GetRawName());
    EXPECT_EQ(x->IsAutoDefined(), y->IsAutoDefined());
  }
}

void expect_data_variables_equal(BinaryView* a, BinaryView* b) {
  const auto va = a->GetDataVariables();
  const auto vb = b->GetDataVariables();
  ASSERT_EQ(va.size(), vb.size());
  for (const auto& [address, var] : va) {
    SCOPED_TRACE(address);
    auto it = vb.find(address);
    ASSERT_NE(it, vb.end());
    EXPECT_EQ(var.autoDiscovered, it->second.autoDiscovered);
    EXPECT_EQ(var.type.GetConfidence(), it->second.type.GetConfidence());
    EXPECT_TRUE(same_type(var.type.GetValue(), it->second.type.GetValue()));
  }
}

void expect_tag_equal(const Ref<Tag>& x, const Ref<Tag>& y) {
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->GetId(), y->GetId());
  EXPECT_EQ(x->GetData(), y->GetData());
  EXPECT_EQ(x->GetType()->GetId(), y->GetType()->GetId());
  EXPECT_EQ(x->GetType()->GetName(), y->GetType()->GetName());
}

void expect_tag_refs_equal(const std::vector<TagReference>& ra, const std::vector<TagReference>& rb) {
  ASSERT_EQ(ra.size(), rb.size());
  for (size_t i = 0; i < ra.size(); ++i) {
    EXPECT_EQ(ra[i].refType, rb[i].refType);
    EXPECT_EQ(ra[i].autoDefined, rb[i].autoDefined);
    EXPECT_EQ(ra[i].addr, rb[i].addr);
    EXPECT_EQ(ra[i].functionStart, rb[i].functionStart);
    expect_tag_equal(ra[i].tag, rb[i].tag);
  }
}

void expect_comments_and_tags_equal(BinaryView* a, BinaryView* b) {
  const auto ca = a->GetCommentedAddresses();
  EXPECT_EQ(ca, b->GetCommentedAddresses());
  for (uint64_t address : ca) EXPECT_EQ(a->GetCommentForAddress(address), b->GetCommentForAddress(address));

  const auto ta = a->GetTagTypes();
  const auto tb = b->GetTagTypes();
  ASSERT_EQ(ta.size(), tb.size());
  for (size_t i = 0; i < ta.size(); ++i) {
    EXPECT_EQ(ta[i]->GetId(), tb[i]->GetId());
    EXPECT_EQ(ta[i]->GetName(), tb[i]->GetName());
    EXPECT_EQ(ta[i]->GetIcon(), tb[i]->GetIcon());
    EXPECT_EQ(ta[i]->GetVisible(), tb[i]->GetVisible());
  }
  expect_tag_refs_equal(a->GetDataTagReferences(), b->GetDataTagReferences());
}

void expect_stack_equal(const Ref<Function>& fa, const Ref<Function>& fb) {
  const auto la = fa->GetStackLayout();
  const auto lb = fb->GetStackLayout();
  ASSERT_EQ(la.size(), lb.size());
  for (const auto& [offset, vars] : la) {
    auto it = lb.find(offset);
    ASSERT_NE(it, lb.end());
    ASSERT_EQ(vars.size(), it->second.size());
    for (size_t i = 0; i < vars.size(); ++i) {
      EXPECT_EQ(vars[i].name, it->second[i].name);
      EXPECT_EQ(vars[i].autoDefined, it->second[i].autoDefined);
      EXPECT_EQ(vars[i].type.GetConfidence(), it->second[i].type.GetConfidence());
      EXPECT_TRUE(same_type(vars[i].type.GetValue(), it->second[i].type.GetValue()));
    }
  }
}

void expect_functions_equal(BinaryView* a, BinaryView* b) {
  const auto fa = a->GetAnalysisFunctionList();
  const auto fb = b->GetAnalysisFunctionList();
  ASSERT_EQ(fa.size(), fb.size());
  for (size_t i = 0; i < fa.size(); ++i) {
    SCOPED_TRACE(fa[i]->GetStart());
    EXPECT_EQ(fa[i]->GetStart(), fb[i]->GetStart());
    EXPECT_EQ(name_of(fa[i]->GetPlatform()), name_of(fb[i]->GetPlatform()));
    EXPECT_EQ(fa[i]->WasAutomaticallyDiscovered(), fb[i]->WasAutomaticallyDiscovered());
    EXPECT_EQ(fa[i]->HasUserType(), fb[i]->HasUserType());
    EXPECT_TRUE(same_type(fa[i]->GetType(), fb[i]->GetType()));
    EXPECT_EQ(fa[i]->GetComment(), fb[i]->GetComment());
    const auto commented = fa[i]->GetCommentedAddresses();
    EXPECT_EQ(commented, fb[i]->GetCommentedAddresses());
    for (uint64_t address : commented)
      EXPECT_EQ(fa[i]->GetCommentForAddress(address), fb[i]->GetCommentForAddress(address));
    expect_tag_refs_equal(fa[i]->GetAllTagReferences(), fb[i]->GetAllTagReferences());
    expect_stack_equal(fa[i], fb[i]);
    EXPECT_EQ(fa[i]->GetAddressRanges().size(), fb[i]->GetAddressRanges().size());
  }
}

void expect_type_libraries_equal(BinaryView* a, BinaryView* b) {
  const auto la = a->GetTypeLibraries();
  const auto lb = b->GetTypeLibraries();
  ASSERT_EQ(la.size(), lb.size());
  for (size_t i = 0; i < la.size(); ++i) {
    EXPECT_EQ(la[i]->GetName(), lb[i]->GetName());
    EXPECT_EQ(la[i]->GetPlatformNames(), lb[i]->GetPlatformNames());
    const auto na = la[i]->GetNamedTypes();
    const auto nb = lb[i]->GetNamedTypes();
    ASSERT_EQ(na.size(), nb.size());
    for (size_t j = 0; j < na.size(); ++j) {
      EXPECT_EQ(na[j].name, nb[j].name);
      EXPECT_TRUE(same_type(na[j].type, nb[j].type)) << na[j].name.GetString();
    }
    EXPECT_EQ(la[i]->GetNamedObjects().size(), lb[i]->GetNamedObjects().size());
  }
}

void expect_relocations_equal(BinaryView* a, BinaryView* b, const std::vector<uint64_t>& addresses) {
  for (uint64_t address : addresses) {
    const auto ra = a->GetRelocationsAt(address);
    const auto rb = b->GetRelocationsAt(address);
    ASSERT_EQ(ra.size(), rb.size()) << std::hex << address;
    for (size_t i = 0; i < ra.size(); ++i) {
      EXPECT_EQ(ra[i].address, rb[i].address);
      EXPECT_EQ(ra[i].size, rb[i].size);
      EXPECT_EQ(ra[i].type, rb[i].type);
      EXPECT_EQ(ra[i].symbolName, rb[i].symbolName);
      EXPECT_EQ(ra[i].target, rb[i].target);
      EXPECT_EQ(ra[i].addend, rb[i].addend);
    }
  }
}

}  // namespace

void expect_views_equal(BinaryView* expected, BinaryView* actual, const std::vector<uint64_t>& relocation_addresses) {
  ASSERT_TRUE(expected && actual);
  {
    SCOPED_TRACE("layout");
    expect_layout_equal(expected, actual);
  }
  {
    SCOPED_TRACE("types");
    expect_types_equal(expected, actual);
  }
  {
    SCOPED_TRACE("symbols");
    expect_symbols_equal(expected, actual);
  }
  {
    SCOPED_TRACE("data variables");
    expect_data_variables_equal(expected, actual);
  }
  {
    SCOPED_TRACE("comments and tags");
    expect_comments_and_tags_equal(expected, actual);
  }
  {
    SCOPED_TRACE("functions");
    expect_functions_equal(expected, actual);
  }
  {
    SCOPED_TRACE("type libraries");
    expect_type_libraries_equal(expected, actual);
  }
  {
    SCOPED_TRACE("relocations");
    expect_relocations_equal(expected, actual, relocation_addresses);
  }
}

}  // namespace tldb_test
