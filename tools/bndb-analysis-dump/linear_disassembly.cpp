/*
 * Builds a disassembly object over the view with the default linear settings, then walks it with a
 * cursor from the beginning until the cursor passes the end, appending each line's text.
 */
#include "linear_disassembly.h"

namespace tools {

std::string get_linear_disassembly(BinaryNinja::BinaryView* view) {
  BinaryNinja::Ref<BinaryNinja::DisassemblySettings> settings =
      BinaryNinja::DisassemblySettings::GetDefaultLinearSettings();
  BinaryNinja::Ref<BinaryNinja::LinearViewObject> root =
      BinaryNinja::LinearViewObject::CreateDisassembly(view, settings);
  BinaryNinja::Ref<BinaryNinja::LinearViewCursor> cursor = new BinaryNinja::LinearViewCursor(root);
  cursor->SeekToBegin();

  std::string text;
  // A cursor position may give several lines or none, so the output is built per line, and the
  // loop ends once Next moves past the end.
  while (!cursor->IsBeforeBegin() && !cursor->IsAfterEnd()) {
    for (const BinaryNinja::LinearDisassemblyLine& line : cursor->GetLines()) {
      for (const BinaryNinja::InstructionTextToken& token : line.contents.tokens) text += token.text;
      text += '\n';
    }
    cursor->Next();
  }
  return text;
}

}  // namespace tools
