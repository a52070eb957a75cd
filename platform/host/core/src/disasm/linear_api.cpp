// The C interface of disassembly settings, linear views and their cursors.
#include <cstdint>
#include <vector>

#include "base/guard.h"
#include "base/object.h"
#include "base/strings.h"
#include "binaryninjacore.h"
#include "disasm/linear.h"
#include "functions/function.h"
#include "view/view.h"

struct BNDisassemblySettings : bncore::Object {
  bncore::DisassemblyOptions options;
};

struct BNLinearViewObject : bncore::Object {
  bncore::Rc<BNBinaryView> view;
  bncore::DisassemblyOptions options;
};

struct BNLinearViewCursor : bncore::Object {
  bncore::Rc<BNLinearViewObject> object;
  int64_t position = 0;  // -1 before the beginning, items.size() after the end

  // Taken from the view on first use and again on every seek to the beginning.
  const std::vector<bncore::LinearItem>& items() {
    if (!loaded_) reload();
    return items_;
  }
  void reload() {
    items_ = bncore::linear_items(object->view.get());
    loaded_ = true;
  }

private:
  std::vector<bncore::LinearItem> items_;
  bool loaded_ = false;
};

using namespace bncore;

namespace {

bool* option_flag(DisassemblyOptions& o, BNDisassemblyOption option) {
  switch (option) {
    case ShowAddress: return &o.show_address;
    case ShowOpcode: return &o.show_opcode;
    case ShowComments: return &o.show_comments;
    case ShowHexDumpText: return &o.show_hex_text;
  }
  return nullptr;
}

BNBasicBlock* block_handle(const LinearItem& item) {
  if (item.kind != LinearItem::Kind::Instruction || !item.function) return nullptr;
  auto* b = new BNBasicBlock();
  b->function = item.function;
  b->arch = item.function->arch;
  b->start = item.block.start;
  b->end = item.block.end;
  return b;
}

void fill_line(const Line& line, const LinearItem& item, BNLinearDisassemblyLine& out) {
  out.type = line.type;
  out.function = item.function.share();
  out.block = block_handle(item);
  out.contents.addr = line.address;
  out.contents.count = line.tokens.size();
  out.contents.tokens = new BNInstructionTextToken[line.tokens.size() + 1];
  for (size_t i = 0; i < line.tokens.size(); ++i) {
    const Token& t = line.tokens[i];
    out.contents.tokens[i] = {t.type, alloc_string(t.text), t.value, t.address};
  }
}

// A cursor's items; none when they cannot be taken.
const std::vector<LinearItem>& items_of(BNLinearViewCursor* cursor) {
  static const std::vector<LinearItem> none;
  return *guard("linear view", [&] { return &cursor->items(); }, &none);
}

}  // namespace

extern "C" {

BNDisassemblySettings* BNCreateDisassemblySettings(void) {
  return BN_GUARD(new BNDisassemblySettings(), nullptr);
}
BNDisassemblySettings* BNDefaultLinearDisassemblySettings(void) { return BNCreateDisassemblySettings(); }
BNDisassemblySettings* BNNewDisassemblySettingsReference(BNDisassemblySettings* settings) {
  if (settings) settings->add_ref();
  return settings;
}
void BNFreeDisassemblySettings(BNDisassemblySettings* settings) {
  if (settings) settings->release();
}
bool BNIsDisassemblySettingsOptionSet(BNDisassemblySettings* settings, BNDisassemblyOption option) {
  if (!settings) return false;
  bool* flag = option_flag(settings->options, option);
  return flag && *flag;
}
void BNSetDisassemblySettingsOption(BNDisassemblySettings* settings, BNDisassemblyOption option, bool state) {
  if (!settings) return;
  if (bool* flag = option_flag(settings->options, option)) *flag = state;
}

BNLinearViewObject* BNCreateLinearViewDisassembly(BNBinaryView* view, BNDisassemblySettings* settings) {
  if (!view) return nullptr;
  return guard(__func__, [&] {
    auto* object = new BNLinearViewObject();
    object->view = Rc<BNBinaryView>::retain(view);
    if (settings) object->options = settings->options;
    return object;
  }, nullptr);
}
BNLinearViewObject* BNNewLinearViewObjectReference(BNLinearViewObject* object) {
  if (object) object->add_ref();
  return object;
}
void BNFreeLinearViewObject(BNLinearViewObject* object) {
  if (object) object->release();
}

BNLinearViewCursor* BNCreateLinearViewCursor(BNLinearViewObject* object) {
  if (!object) return nullptr;
  return guard(__func__, [&] {
    auto* cursor = new BNLinearViewCursor();
    cursor->object = Rc<BNLinearViewObject>::retain(object);
    return cursor;
  }, nullptr);
}
BNLinearViewCursor* BNNewLinearViewCursorReference(BNLinearViewCursor* cursor) {
  if (cursor) cursor->add_ref();
  return cursor;
}
void BNFreeLinearViewCursor(BNLinearViewCursor* cursor) {
  if (cursor) cursor->release();
}
void BNSeekLinearViewCursorToBegin(BNLinearViewCursor* cursor) {
  if (!cursor) return;
  guard(__func__, [&] { return (cursor->reload(), 0); }, 0);
  cursor->position = 0;
}
void BNSeekLinearViewCursorToEnd(BNLinearViewCursor* cursor) {
  if (!cursor) return;
  cursor->position = items_of(cursor).empty() ? 0 : static_cast<int64_t>(items_of(cursor).size()) - 1;
}
bool BNIsLinearViewCursorBeforeBegin(BNLinearViewCursor* cursor) { return !cursor || cursor->position < 0; }
bool BNIsLinearViewCursorAfterEnd(BNLinearViewCursor* cursor) {
  return !cursor || cursor->position >= static_cast<int64_t>(items_of(cursor).size());
}
bool BNLinearViewCursorNext(BNLinearViewCursor* cursor) {
  if (!cursor || BNIsLinearViewCursorAfterEnd(cursor)) return false;
  ++cursor->position;
  return !BNIsLinearViewCursorAfterEnd(cursor);
}
bool BNLinearViewCursorPrevious(BNLinearViewCursor* cursor) {
  if (!cursor || cursor->position < 0) return false;
  --cursor->position;
  return cursor->position >= 0;
}

BNLinearDisassemblyLine* BNGetLinearViewCursorLines(BNLinearViewCursor* cursor, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!cursor || cursor->position < 0 || cursor->position >= static_cast<int64_t>(items_of(cursor).size()))
    return nullptr;
  return guard(__func__, [&]() -> BNLinearDisassemblyLine* {
    const LinearItem& item = items_of(cursor)[static_cast<size_t>(cursor->position)];
    const auto lines = render_item(cursor->object->view.get(), cursor->object->options, item);
    auto* out = new BNLinearDisassemblyLine[lines.size() + 1]{};
    for (size_t i = 0; i < lines.size(); ++i) fill_line(lines[i], item, out[i]);
    *count = lines.size();
    return out;
  }, nullptr);
}

void BNFreeLinearDisassemblyLines(BNLinearDisassemblyLine* lines, size_t count) {
  if (!lines) return;
  for (size_t i = 0; i < count; ++i) {
    BNFreeFunction(lines[i].function);
    BNFreeBasicBlock(lines[i].block);
    for (size_t j = 0; j < lines[i].contents.count; ++j) BNFreeString(lines[i].contents.tokens[j].text);
    delete[] lines[i].contents.tokens;
  }
  delete[] lines;
}

}
