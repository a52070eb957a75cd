#include "dwarf_plugin/view_lists.hpp"

#include <algorithm>
#include <string_view>

namespace dwarf_plugin {

namespace {

std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The order of qualified names: the components compared one after the other as texts (a name
// that is a prefix of another goes first), then the join texts.
bool name_less(const BNQualifiedName& a, const BNQualifiedName& b) {
  const size_t common = std::min(a.count, b.count);
  for (size_t i = 0; i < common; ++i) {
    if (const int order = text(a.components[i]).compare(text(b.components[i])); order != 0) return order < 0;
  }
  if (a.count != b.count) return a.count < b.count;
  return text(a.join) < text(b.join);
}

}  // namespace

void for_each_type_in_name_order(BinaryNinja::BinaryView& view,
                                 const std::function<void(const BinaryNinja::QualifiedName&, BinaryNinja::Type&)>& visit) {
  size_t count = 0;
  BNQualifiedNameAndType* list = BNGetAnalysisTypeList(view.GetObject(), &count);
  struct Release {
    BNQualifiedNameAndType* list;
    size_t count;
    ~Release() { BNFreeTypeList(list, count); }
  } release{list, count};
  std::vector<const BNQualifiedNameAndType*> order;
  order.reserve(count);
  for (size_t i = 0; i < count; ++i) order.push_back(&list[i]);
  const auto less = [](const BNQualifiedNameAndType* a, const BNQualifiedNameAndType* b) {
    return name_less(a->name, b->name);
  };
  // The core usually lists them in this order already.
  if (!std::is_sorted(order.begin(), order.end(), less)) std::stable_sort(order.begin(), order.end(), less);

  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && !less(order[i - 1], order[i])) continue;  // the same name again
    if (!order[i]->type) continue;
    BinaryNinja::Ref<BinaryNinja::Type> type = new BinaryNinja::Type(BNNewTypeReference(order[i]->type));
    visit(BinaryNinja::QualifiedName(&order[i]->name), *type);
  }
}

std::vector<BinaryNinja::DataVariable> data_variables_in_address_order(BinaryNinja::BinaryView& view) {
  size_t count = 0;
  BNDataVariable* list = BNGetDataVariables(view.GetObject(), &count);
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  const auto less = [list](size_t a, size_t b) { return list[a].address < list[b].address; };
  // The core usually lists them in this order already.
  if (!std::is_sorted(order.begin(), order.end(), less)) std::stable_sort(order.begin(), order.end(), less);

  std::vector<BinaryNinja::DataVariable> variables;
  variables.reserve(count);
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && !less(order[i - 1], order[i])) continue;  // the same address again
    const BNDataVariable& raw = list[order[i]];
    BinaryNinja::Ref<BinaryNinja::Type> type = raw.type ? new BinaryNinja::Type(BNNewTypeReference(raw.type)) : nullptr;
    variables.emplace_back(raw.address, BinaryNinja::Confidence<BinaryNinja::Ref<BinaryNinja::Type>>(type, raw.typeConfidence),
                           raw.autoDiscovered);
  }
  BNFreeDataVariables(list, count);
  return variables;
}

}  // namespace dwarf_plugin
