#pragma once
// Functions of a view and the core's analysis.
//
// A function is identified by its start address and platform. Its basic blocks come from
// recursive descent over the instructions at its start: conditional branches split blocks, calls
// fall through, returns, jumps and indirect jumps end them, and a branch to another function's
// start is a tail call that is not followed. Code is looked for in the view's executable
// segments, or anywhere readable in a view without executable segments (a raw view).
// Analysis runs on the caller's thread: a function's blocks are found when first asked for, or
// by BNUpdateAnalysisAndWait for every function that needs it.
#include "binaryninjacore/base.h"
#include "binaryninjacore/tags.h"
#include "binaryninjacore/types.h"

BN_BEGIN_DECLS

typedef struct BNAddressRange {
  uint64_t start;
  uint64_t end;  // first address after the range
} BNAddressRange;

// The view's function at `address` for `platform` (null: the view's default platform), created
// as a user function when there is none; a second call gives the same function. Null when there
// is no platform to use or when the address is not mapped in the view. On an ARM platform an odd
// address means Thumb code: the function gets the Thumb platform of the same operating system
// and the even address.
BINARYNINJACOREAPI BNFunction* BNCreateUserFunction(BNBinaryView* view, BNPlatform* platform,
                                                    uint64_t address);
// Like BNCreateUserFunction, for functions the analysis finds itself.
BINARYNINJACOREAPI BNFunction* BNAddFunctionForAnalysis(BNBinaryView* view, BNPlatform* platform,
                                                        uint64_t address);
// Removes the function from the view (references held elsewhere stay valid but detached).
BINARYNINJACOREAPI void BNRemoveUserFunction(BNBinaryView* view, BNFunction* function);
BINARYNINJACOREAPI void BNRemoveAnalysisFunction(BNBinaryView* view, BNFunction* function);

BINARYNINJACOREAPI BNFunction* BNNewFunctionReference(BNFunction* function);
BINARYNINJACOREAPI void BNFreeFunction(BNFunction* function);

// Every function of the view by start address (counted references; BNFreeFunctionList).
BINARYNINJACOREAPI BNFunction** BNGetAnalysisFunctionList(BNBinaryView* view, size_t* count);
BINARYNINJACOREAPI void BNFreeFunctionList(BNFunction** functions, size_t count);
BINARYNINJACOREAPI bool BNHasFunctions(BNBinaryView* view);
// The function starting at `address` for `platform` (null: any platform), or null.
BINARYNINJACOREAPI BNFunction* BNGetAnalysisFunction(BNBinaryView* view, BNPlatform* platform,
                                                     uint64_t address);
// The functions with a basic block containing `address`.
BINARYNINJACOREAPI BNFunction** BNGetAnalysisFunctionsContainingAddress(BNBinaryView* view,
                                                                        uint64_t address,
                                                                        size_t* count);

// Analyses every function that needs it and returns when done.
BINARYNINJACOREAPI void BNUpdateAnalysisAndWait(BNBinaryView* view);
BINARYNINJACOREAPI void BNUpdateAnalysis(BNBinaryView* view);
// Marks the function's blocks out of date (after its code was changed).
BINARYNINJACOREAPI void BNReanalyzeFunction(BNFunction* function);

BINARYNINJACOREAPI uint64_t BNGetFunctionStart(BNFunction* function);
// Not counted (platforms and architectures live as long as the core).
BINARYNINJACOREAPI BNPlatform* BNGetFunctionPlatform(BNFunction* function);
BINARYNINJACOREAPI BNArchitecture* BNGetFunctionArchitecture(BNFunction* function);
// Counted; null once the function was removed from its view or the view is gone.
BINARYNINJACOREAPI BNBinaryView* BNGetFunctionView(BNFunction* function);
// False for a function created by the user (BNCreateUserFunction).
BINARYNINJACOREAPI bool BNWasFunctionAutomaticallyDiscovered(BNFunction* function);

// Basic blocks, ordered by start address (counted references; BNFreeBasicBlockList).
BINARYNINJACOREAPI BNBasicBlock** BNGetFunctionBasicBlockList(BNFunction* function, size_t* count);
BINARYNINJACOREAPI void BNFreeBasicBlockList(BNBasicBlock** blocks, size_t count);
BINARYNINJACOREAPI BNBasicBlock* BNNewBasicBlockReference(BNBasicBlock* block);
BINARYNINJACOREAPI void BNFreeBasicBlock(BNBasicBlock* block);
BINARYNINJACOREAPI uint64_t BNGetBasicBlockStart(BNBasicBlock* block);
BINARYNINJACOREAPI uint64_t BNGetBasicBlockEnd(BNBasicBlock* block);
BINARYNINJACOREAPI uint64_t BNGetBasicBlockLength(BNBasicBlock* block);
BINARYNINJACOREAPI BNArchitecture* BNGetBasicBlockArchitecture(BNBasicBlock* block);
BINARYNINJACOREAPI BNFunction* BNGetBasicBlockFunction(BNBasicBlock* block);  // counted

// The function's blocks merged into ascending, non-overlapping ranges (BNFreeAddressRanges).
BINARYNINJACOREAPI BNAddressRange* BNGetFunctionAddressRanges(BNFunction* function, size_t* count);
BINARYNINJACOREAPI void BNFreeAddressRanges(BNAddressRange* ranges);
// The lowest and highest addresses the function's blocks cover.
BINARYNINJACOREAPI uint64_t BNGetFunctionLowestAddress(BNFunction* function);
BINARYNINJACOREAPI uint64_t BNGetFunctionHighestAddress(BNFunction* function);

// Length of the instruction of `arch` at `address` in the view; 0 when nothing decodes there.
BINARYNINJACOREAPI size_t BNGetInstructionLength(BNBinaryView* view, BNArchitecture* arch,
                                                 uint64_t address);

// Comments of a function: one for the function itself and one per address. Setting the empty
// text removes a comment.
BINARYNINJACOREAPI char* BNGetFunctionComment(BNFunction* function);
BINARYNINJACOREAPI void BNSetFunctionComment(BNFunction* function, const char* comment);
BINARYNINJACOREAPI char* BNGetCommentForAddress(BNFunction* function, uint64_t address);
BINARYNINJACOREAPI void BNSetCommentForAddress(BNFunction* function, uint64_t address,
                                               const char* comment);
// Ascending addresses that carry a comment (BNFreeAddressList).
BINARYNINJACOREAPI uint64_t* BNGetCommentedAddresses(BNFunction* function, size_t* count);
BINARYNINJACOREAPI void BNFreeAddressList(uint64_t* addresses);

// The view's function symbol at the function's start (counted), or, when there is none, a new
// auto function symbol named "sub_<hex start>" (lower-case hexadecimal, no "0x").
BINARYNINJACOREAPI BNSymbol* BNGetFunctionSymbol(BNFunction* function);

// The function's type: the user type when one is set, else the auto type, else a function type
// returning void with the platform's default calling convention, both at confidence 0, and no
// parameters. Counted.
BINARYNINJACOREAPI BNType* BNGetFunctionType(BNFunction* function);
// A null type clears the user (auto) type. A type that is not a function type is refused.
BINARYNINJACOREAPI void BNSetFunctionUserType(BNFunction* function, BNType* type);
BINARYNINJACOREAPI void BNSetFunctionAutoType(BNFunction* function, BNType* type);
BINARYNINJACOREAPI bool BNFunctionHasUserType(BNFunction* function);
// From the function's type (the type and the convention are counted; null when none).
BINARYNINJACOREAPI BNTypeWithConfidence BNGetFunctionReturnType(BNFunction* function);
BINARYNINJACOREAPI BNCallingConventionWithConfidence BNGetFunctionCallingConvention(BNFunction* function);
BINARYNINJACOREAPI BNBoolWithConfidence BNFunctionHasVariableArguments(BNFunction* function);

// Where the parameters live: each parameter's location from the function type (a parameter
// without a known location is absent). Released with BNFreeParameterVariables.
typedef struct BNParameterVariablesWithConfidence {
  BNVariable* vars;
  size_t count;
  uint8_t confidence;
} BNParameterVariablesWithConfidence;
BINARYNINJACOREAPI BNParameterVariablesWithConfidence BNGetFunctionParameterVariables(BNFunction* function);
BINARYNINJACOREAPI void BNFreeParameterVariables(BNParameterVariablesWithConfidence* vars);

// Stack variables at signed frame offsets: at most one user and one auto variable per offset
// (creating one again replaces it). The variable is {StackVariableSourceType, index, offset}.
BINARYNINJACOREAPI void BNCreateUserStackVariable(BNFunction* function, int64_t offset,
                                                  const BNTypeWithConfidence* type, const char* name);
BINARYNINJACOREAPI void BNCreateAutoStackVariable(BNFunction* function, int64_t offset,
                                                  const BNTypeWithConfidence* type, const char* name);
BINARYNINJACOREAPI void BNDeleteUserStackVariable(BNFunction* function, int64_t offset);
BINARYNINJACOREAPI void BNDeleteAutoStackVariable(BNFunction* function, int64_t offset);

typedef struct BNVariableNameAndType {
  BNVariable var;
  BNType* type;  // counted; may be null
  uint8_t typeConfidence;
  char* name;
  bool autoDefined;
} BNVariableNameAndType;
// Ascending signed offsets; at one offset the user variable, then the auto one.
BINARYNINJACOREAPI BNVariableNameAndType* BNGetStackLayout(BNFunction* function, size_t* count);
BINARYNINJACOREAPI void BNFreeVariableNameAndTypeList(BNVariableNameAndType* vars, size_t count);

// Tags on the function itself and at addresses inside it. Adding a tag that is already there
// changes nothing. References are released with BNFreeTagReferences.
BINARYNINJACOREAPI void BNAddUserFunctionTag(BNFunction* function, BNTag* tag);
BINARYNINJACOREAPI void BNAddAutoFunctionTag(BNFunction* function, BNTag* tag);
BINARYNINJACOREAPI void BNRemoveUserFunctionTag(BNFunction* function, BNTag* tag);
BINARYNINJACOREAPI void BNRemoveAutoFunctionTag(BNFunction* function, BNTag* tag);
BINARYNINJACOREAPI void BNAddUserAddressTag(BNFunction* function, BNArchitecture* arch, uint64_t address,
                                            BNTag* tag);
BINARYNINJACOREAPI void BNAddAutoAddressTag(BNFunction* function, BNArchitecture* arch, uint64_t address,
                                            BNTag* tag);
BINARYNINJACOREAPI void BNRemoveUserAddressTag(BNFunction* function, BNArchitecture* arch, uint64_t address,
                                               BNTag* tag);
BINARYNINJACOREAPI BNTag** BNGetFunctionTags(BNFunction* function, size_t* count);  // BNFreeTagList
// Function tags first, then address tags by address; each group in the order of addition.
BINARYNINJACOREAPI BNTagReference* BNGetFunctionAllTagReferences(BNFunction* function, size_t* count);
BINARYNINJACOREAPI BNTagReference* BNGetFunctionTagReferencesOfType(BNFunction* function, BNTagType* type,
                                                                    size_t* count);

BN_END_DECLS
