#include "binaryninjaapi.h"

namespace BinaryNinja {

LinearDisassemblyLine LinearDisassemblyLine::FromAPIObject(const BNLinearDisassemblyLine* line) {
  LinearDisassemblyLine out;
  if (!line) return out;
  out.type = line->type;
  if (line->function) out.function = new Function(BNNewFunctionReference(line->function));
  if (line->block) out.block = new BasicBlock(BNNewBasicBlockReference(line->block));
  out.contents.addr = line->contents.addr;
  out.contents.tokens.reserve(line->contents.count);
  for (size_t i = 0; i < line->contents.count; ++i) {
    const BNInstructionTextToken& t = line->contents.tokens[i];
    out.contents.tokens.emplace_back(t.type, t.text ? t.text : "", t.value, t.address);
  }
  return out;
}

DisassemblySettings::DisassemblySettings() : CoreObject(BNCreateDisassemblySettings()) {}
DisassemblySettings::DisassemblySettings(BNDisassemblySettings* settings) : CoreObject(settings) {}
Ref<DisassemblySettings> DisassemblySettings::GetDefaultLinearSettings() {
  return new DisassemblySettings(BNDefaultLinearDisassemblySettings());
}
bool DisassemblySettings::IsOptionSet(BNDisassemblyOption option) const {
  return BNIsDisassemblySettingsOptionSet(handle_, option);
}
void DisassemblySettings::SetOption(BNDisassemblyOption option, bool state) {
  BNSetDisassemblySettingsOption(handle_, option, state);
}

LinearViewObject::LinearViewObject(BNLinearViewObject* object) : CoreObject(object) {}
Ref<LinearViewObject> LinearViewObject::CreateDisassembly(BinaryView* view, DisassemblySettings* settings) {
  BNLinearViewObject* object =
      BNCreateLinearViewDisassembly(view ? view->GetObject() : nullptr, settings ? settings->GetObject() : nullptr);
  return object ? new LinearViewObject(object) : nullptr;
}

LinearViewCursor::LinearViewCursor(LinearViewObject* root)
    : CoreObject(BNCreateLinearViewCursor(root ? root->GetObject() : nullptr)) {}
LinearViewCursor::LinearViewCursor(BNLinearViewCursor* cursor) : CoreObject(cursor) {}
bool LinearViewCursor::IsBeforeBegin() const { return BNIsLinearViewCursorBeforeBegin(handle_); }
bool LinearViewCursor::IsAfterEnd() const { return BNIsLinearViewCursorAfterEnd(handle_); }
void LinearViewCursor::SeekToBegin() { BNSeekLinearViewCursorToBegin(handle_); }
void LinearViewCursor::SeekToEnd() { BNSeekLinearViewCursorToEnd(handle_); }
bool LinearViewCursor::Next() { return BNLinearViewCursorNext(handle_); }
bool LinearViewCursor::Previous() { return BNLinearViewCursorPrevious(handle_); }
std::vector<LinearDisassemblyLine> LinearViewCursor::GetLines() {
  size_t count = 0;
  BNLinearDisassemblyLine* lines = BNGetLinearViewCursorLines(handle_, &count);
  std::vector<LinearDisassemblyLine> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(LinearDisassemblyLine::FromAPIObject(&lines[i]));
  BNFreeLinearDisassemblyLines(lines, count);
  return out;
}

}  // namespace BinaryNinja
