#pragma once
// Linear disassembly: settings, the linear view of a binary view, cursors over it and its lines.
#include <cstdint>
#include <string>
#include <vector>

#include "binaryninjacore.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class BinaryView;
class Function;
class BasicBlock;

struct InstructionTextToken {
  BNInstructionTextTokenType type = TextToken;
  std::string text;
  uint64_t value = 0;
  uint64_t address = 0;

  InstructionTextToken() = default;
  InstructionTextToken(BNInstructionTextTokenType t, const std::string& txt, uint64_t val = 0, uint64_t addr = 0)
      : type(t), text(txt), value(val), address(addr) {}
};

struct DisassemblyTextLine {
  uint64_t addr = 0;
  std::vector<InstructionTextToken> tokens;
};

struct LinearDisassemblyLine {
  BNLinearDisassemblyLineType type = BlankLineType;
  Ref<Function> function;
  Ref<BasicBlock> block;
  DisassemblyTextLine contents;

  // Copies a core line (the caller still frees the core list).
  static LinearDisassemblyLine FromAPIObject(const BNLinearDisassemblyLine* line);
};

class DisassemblySettings
    : public CoreObject<BNDisassemblySettings, BNNewDisassemblySettingsReference, BNFreeDisassemblySettings> {
public:
  DisassemblySettings();
  explicit DisassemblySettings(BNDisassemblySettings* settings);
  static Ref<DisassemblySettings> GetDefaultLinearSettings();

  bool IsOptionSet(BNDisassemblyOption option) const;
  void SetOption(BNDisassemblyOption option, bool state = true);
};

class LinearViewObject
    : public CoreObject<BNLinearViewObject, BNNewLinearViewObjectReference, BNFreeLinearViewObject> {
public:
  explicit LinearViewObject(BNLinearViewObject* object);
  static Ref<LinearViewObject> CreateDisassembly(BinaryView* view, DisassemblySettings* settings);
};

class LinearViewCursor
    : public CoreObject<BNLinearViewCursor, BNNewLinearViewCursorReference, BNFreeLinearViewCursor> {
public:
  explicit LinearViewCursor(LinearViewObject* root);
  explicit LinearViewCursor(BNLinearViewCursor* cursor);

  bool IsBeforeBegin() const;
  bool IsAfterEnd() const;
  bool IsValid() const { return !IsBeforeBegin() && !IsAfterEnd(); }
  void SeekToBegin();
  void SeekToEnd();
  bool Next();
  bool Previous();
  std::vector<LinearDisassemblyLine> GetLines();
};

}  // namespace BinaryNinja
