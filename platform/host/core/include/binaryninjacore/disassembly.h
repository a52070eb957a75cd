#pragma once
// Linear disassembly: the whole view as lines of text tokens, in address order. For each function
// a header line (its type and name), then one line per instruction of its blocks; data variables
// by their type: a scalar as one line (address, type, name, value), a structure or an array as a
// line that opens it, one line per member or element and a closing line; bytes that are neither as
// hex-dump lines of up to 16 bytes. Every line starts with an address token. Token texts never
// contain line breaks.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

typedef enum BNDisassemblyOption {
  ShowAddress = 0,        // an address token at the start of each line
  ShowOpcode = 1,         // the instruction's bytes after the address
  ShowComments = 2,       // comments after the instruction
  ShowHexDumpText = 3,    // the printable characters after a hex-dump line
} BNDisassemblyOption;

typedef enum BNInstructionTextTokenType {
  TextToken = 0,
  InstructionToken = 1,
  OperandSeparatorToken = 2,
  RegisterToken = 3,
  IntegerToken = 4,
  PossibleAddressToken = 5,
  BeginMemoryOperandToken = 6,
  EndMemoryOperandToken = 7,
  AddressDisplayToken = 8,
  OpcodeToken = 9,
  HexDumpByteValueToken = 10,
  HexDumpTextToken = 11,
  TypeNameToken = 12,
  CodeSymbolToken = 13,
  DataSymbolToken = 14,
  CommentToken = 15,
  KeywordToken = 16,
} BNInstructionTextTokenType;

typedef enum BNLinearDisassemblyLineType {
  BlankLineType = 0,
  FunctionHeaderLineType = 1,
  CodeDisassemblyLineType = 2,
  DataVariableLineType = 3,
  HexDumpLineType = 4,
} BNLinearDisassemblyLineType;

typedef struct BNInstructionTextToken {
  BNInstructionTextTokenType type;
  char* text;
  uint64_t value;    // the number an integer or address token shows
  uint64_t address;  // the address the token belongs to
} BNInstructionTextToken;

typedef struct BNDisassemblyTextLine {
  uint64_t addr;
  BNInstructionTextToken* tokens;
  size_t count;
} BNDisassemblyTextLine;

typedef struct BNLinearDisassemblyLine {
  BNLinearDisassemblyLineType type;
  BNFunction* function;  // counted; null outside functions
  BNBasicBlock* block;   // counted; null outside blocks
  BNDisassemblyTextLine contents;
} BNLinearDisassemblyLine;

// Settings: every option is on in a new or default settings object; the width is 80.
BINARYNINJACOREAPI BNDisassemblySettings* BNCreateDisassemblySettings(void);
BINARYNINJACOREAPI BNDisassemblySettings* BNDefaultLinearDisassemblySettings(void);
BINARYNINJACOREAPI BNDisassemblySettings* BNNewDisassemblySettingsReference(BNDisassemblySettings* settings);
BINARYNINJACOREAPI void BNFreeDisassemblySettings(BNDisassemblySettings* settings);
BINARYNINJACOREAPI bool BNIsDisassemblySettingsOptionSet(BNDisassemblySettings* settings,
                                                        BNDisassemblyOption option);
BINARYNINJACOREAPI void BNSetDisassemblySettingsOption(BNDisassemblySettings* settings,
                                                      BNDisassemblyOption option, bool state);

// The linear view of a view's disassembly (holds the view and a copy of the settings; null
// settings: the defaults).
BINARYNINJACOREAPI BNLinearViewObject* BNCreateLinearViewDisassembly(BNBinaryView* view,
                                                                     BNDisassemblySettings* settings);
BINARYNINJACOREAPI BNLinearViewObject* BNNewLinearViewObjectReference(BNLinearViewObject* object);
BINARYNINJACOREAPI void BNFreeLinearViewObject(BNLinearViewObject* object);

// A cursor walks the linear view one group of lines at a time (a function header, an instruction,
// a data variable with those that start inside it, a hex-dump line). A new cursor is at the beginning. Its positions are taken
// from the view when the cursor is created or sought to the beginning.
BINARYNINJACOREAPI BNLinearViewCursor* BNCreateLinearViewCursor(BNLinearViewObject* object);
BINARYNINJACOREAPI BNLinearViewCursor* BNNewLinearViewCursorReference(BNLinearViewCursor* cursor);
BINARYNINJACOREAPI void BNFreeLinearViewCursor(BNLinearViewCursor* cursor);
BINARYNINJACOREAPI void BNSeekLinearViewCursorToBegin(BNLinearViewCursor* cursor);
BINARYNINJACOREAPI void BNSeekLinearViewCursorToEnd(BNLinearViewCursor* cursor);
BINARYNINJACOREAPI bool BNIsLinearViewCursorBeforeBegin(BNLinearViewCursor* cursor);
BINARYNINJACOREAPI bool BNIsLinearViewCursorAfterEnd(BNLinearViewCursor* cursor);
// Moves by one group; false when the cursor left the lines.
BINARYNINJACOREAPI bool BNLinearViewCursorNext(BNLinearViewCursor* cursor);
BINARYNINJACOREAPI bool BNLinearViewCursorPrevious(BNLinearViewCursor* cursor);
// The lines at the cursor (none before the beginning or after the end); BNFreeLinearDisassemblyLines.
BINARYNINJACOREAPI BNLinearDisassemblyLine* BNGetLinearViewCursorLines(BNLinearViewCursor* cursor,
                                                                       size_t* count);
BINARYNINJACOREAPI void BNFreeLinearDisassemblyLines(BNLinearDisassemblyLine* lines, size_t count);

BN_END_DECLS
