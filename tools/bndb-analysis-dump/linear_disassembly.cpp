#include "linear_disassembly.h"

#include <fstream>

#include "tool_log.h"

namespace tools {

std::string get_linear_disassembly(BinaryNinja::BinaryView* view) {
  BinaryNinja::Ref<BinaryNinja::DisassemblySettings> settings =
      BinaryNinja::DisassemblySettings::GetDefaultLinearSettings();
  BinaryNinja::Ref<BinaryNinja::LinearViewObject> root =
      BinaryNinja::LinearViewObject::CreateDisassembly(view, settings);
  BinaryNinja::Ref<BinaryNinja::LinearViewCursor> cursor = new BinaryNinja::LinearViewCursor(root);
  cursor->SeekToBegin();

  std::string text;
  while (!cursor->IsBeforeBegin() && !cursor->IsAfterEnd()) {
    for (const BinaryNinja::LinearDisassemblyLine& line : cursor->GetLines()) {
      for (const BinaryNinja::InstructionTextToken& token : line.contents.tokens) text += token.text;
      text += '\n';
    }
    cursor->Next();
  }
  return text;
}

bool dump_linear_disassembly(BinaryNinja::BinaryView* view, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) {
    const std::string text = get_linear_disassembly(view);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
  }
  if (out) return true;
  log().error("Can't write: {}", path);
  return false;
}

}  // namespace tools
