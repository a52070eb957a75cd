// The C interface of functions, basic blocks and function comments.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore.h"
#include "functions/analysis.h"
#include "functions/view_functions.h"
#include "view/view.h"

using namespace bncore;

namespace {

// Runs `fn` with the function's view locked when it still has one.
template <typename F>
auto with_function(BNFunction* f, F&& fn) {
  BNBinaryView* view = f->view;
  if (!view) return fn();
  ViewLock lock(view->lock);
  return fn();
}

BNFunction** function_list(const std::vector<BNFunction*>& functions, size_t* count) {
  auto** out = new BNFunction*[functions.size() + 1];
  for (size_t i = 0; i < functions.size(); ++i) out[i] = Rc<BNFunction>::retain(functions[i]).leak();
  *count = functions.size();
  return out;
}

std::vector<BlockRange> current_blocks(BNFunction* f) {
  ensure_analysed(*f);
  return with_function(f, [&] { return f->blocks; });
}

}  // namespace

extern "C" {

BNFunction* BNCreateUserFunction(BNBinaryView* view, BNPlatform* platform, uint64_t address) {
  return BN_GUARD(get_or_create_function(view, platform, address, true).leak(), nullptr);
}

BNFunction* BNAddFunctionForAnalysis(BNBinaryView* view, BNPlatform* platform, uint64_t address) {
  return BN_GUARD(get_or_create_function(view, platform, address, false).leak(), nullptr);
}

void BNRemoveUserFunction(BNBinaryView* view, BNFunction* function) {
  if (!view || !function) return;
  ViewLock lock(view->lock);
  view->functions->remove(function);
}

void BNRemoveAnalysisFunction(BNBinaryView* view, BNFunction* function) {
  BNRemoveUserFunction(view, function);
}

BNFunction* BNNewFunctionReference(BNFunction* function) {
  if (function) function->add_ref();
  return function;
}

void BNFreeFunction(BNFunction* function) {
  if (function) function->release();
}

BNFunction** BNGetAnalysisFunctionList(BNBinaryView* view, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!view) return nullptr;
  return guard(__func__, [&] {
        ViewLock lock(view->lock);
        std::vector<BNFunction*> all;
        for (const auto& [start, f] : view->functions->functions) all.push_back(f.get());
        return function_list(all, count);
      }, nullptr);
}

void BNFreeFunctionList(BNFunction** functions, size_t count) {
  if (!functions) return;
  for (size_t i = 0; i < count; ++i) BNFreeFunction(functions[i]);
  delete[] functions;
}

bool BNHasFunctions(BNBinaryView* view) {
  if (!view) return false;
  ViewLock lock(view->lock);
  return !view->functions->functions.empty();
}

BNFunction* BNGetAnalysisFunction(BNBinaryView* view, BNPlatform* platform, uint64_t address) {
  if (!view) return nullptr;
  ViewLock lock(view->lock);
  return Rc<BNFunction>::retain(view->functions->find(address, platform)).leak();
}

BNFunction** BNGetAnalysisFunctionsContainingAddress(BNBinaryView* view, uint64_t address, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!view) return nullptr;
  return guard(__func__, [&] {
        ViewLock lock(view->lock);
        update_analysis(view);
        std::vector<BNFunction*> found;
        for (const auto& [start, f] : view->functions->functions)
          for (const auto& b : f->blocks)
            if (address >= b.start && address < b.end) {
              found.push_back(f.get());
              break;
            }
        return function_list(found, count);
      }, nullptr);
}

void BNUpdateAnalysisAndWait(BNBinaryView* view) { BN_GUARD((update_analysis(view), 0), 0); }
void BNUpdateAnalysis(BNBinaryView* view) { BNUpdateAnalysisAndWait(view); }

void BNReanalyzeFunction(BNFunction* function) {
  if (!function) return;
  with_function(function, [&] { function->analysed = false; });
}

uint64_t BNGetFunctionStart(BNFunction* function) { return function ? function->start : 0; }
BNPlatform* BNGetFunctionPlatform(BNFunction* function) { return function ? function->platform : nullptr; }
BNArchitecture* BNGetFunctionArchitecture(BNFunction* function) { return function ? function->arch : nullptr; }

BNBinaryView* BNGetFunctionView(BNFunction* function) {
  if (!function || !function->view) return nullptr;
  function->view->add_ref();
  return function->view;
}

bool BNWasFunctionAutomaticallyDiscovered(BNFunction* function) {
  return function && with_function(function, [&] { return !function->user; });
}

BNBasicBlock** BNGetFunctionBasicBlockList(BNFunction* function, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!function) return nullptr;
  return guard(__func__, [&] {
        const auto blocks = current_blocks(function);
        auto** out = new BNBasicBlock*[blocks.size() + 1];
        for (size_t i = 0; i < blocks.size(); ++i) {
          auto* b = new BNBasicBlock();
          b->function = Rc<BNFunction>::retain(function);
          b->arch = function->arch;
          b->start = blocks[i].start;
          b->end = blocks[i].end;
          out[i] = b;
        }
        *count = blocks.size();
        return out;
      }, nullptr);
}

void BNFreeBasicBlockList(BNBasicBlock** blocks, size_t count) {
  if (!blocks) return;
  for (size_t i = 0; i < count; ++i) BNFreeBasicBlock(blocks[i]);
  delete[] blocks;
}

BNBasicBlock* BNNewBasicBlockReference(BNBasicBlock* block) {
  if (block) block->add_ref();
  return block;
}
void BNFreeBasicBlock(BNBasicBlock* block) {
  if (block) block->release();
}
uint64_t BNGetBasicBlockStart(BNBasicBlock* block) { return block ? block->start : 0; }
uint64_t BNGetBasicBlockEnd(BNBasicBlock* block) { return block ? block->end : 0; }
uint64_t BNGetBasicBlockLength(BNBasicBlock* block) { return block ? block->end - block->start : 0; }
BNArchitecture* BNGetBasicBlockArchitecture(BNBasicBlock* block) { return block ? block->arch : nullptr; }
BNFunction* BNGetBasicBlockFunction(BNBasicBlock* block) {
  return block ? block->function.share() : nullptr;
}

BNAddressRange* BNGetFunctionAddressRanges(BNFunction* function, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!function) return nullptr;
  return guard(__func__, [&] {
        const auto ranges = merged_ranges(current_blocks(function));
        auto* out = new BNAddressRange[ranges.size() + 1];
        for (size_t i = 0; i < ranges.size(); ++i) out[i] = {ranges[i].start, ranges[i].end};
        *count = ranges.size();
        return out;
      }, nullptr);
}

void BNFreeAddressRanges(BNAddressRange* ranges) { delete[] ranges; }

uint64_t BNGetFunctionLowestAddress(BNFunction* function) {
  if (!function) return 0;
  const auto blocks = BN_GUARD(current_blocks(function), std::vector<BlockRange>{});
  uint64_t lowest = function->start;
  for (const auto& b : blocks) lowest = std::min(lowest, b.start);
  return lowest;
}

uint64_t BNGetFunctionHighestAddress(BNFunction* function) {
  if (!function) return 0;
  const auto blocks = BN_GUARD(current_blocks(function), std::vector<BlockRange>{});
  uint64_t highest = function->start;
  for (const auto& b : blocks) highest = std::max(highest, b.end > b.start ? b.end - 1 : b.start);
  return highest;
}

size_t BNGetInstructionLength(BNBinaryView* view, BNArchitecture* arch, uint64_t address) {
  return BN_GUARD(instruction_length(view, arch, address), size_t{0});
}

char* BNGetFunctionComment(BNFunction* function) {
  if (!function) return alloc_string("");
  return with_function(function, [&] { return alloc_string(function->comment); });
}

void BNSetFunctionComment(BNFunction* function, const char* comment) {
  if (!function) return;
  with_function(function, [&] { function->comment = from_c(comment); });
}

char* BNGetCommentForAddress(BNFunction* function, uint64_t address) {
  if (!function) return alloc_string("");
  return with_function(function, [&] {
    auto it = function->address_comments.find(address);
    return alloc_string(it == function->address_comments.end() ? std::string() : it->second);
  });
}

void BNSetCommentForAddress(BNFunction* function, uint64_t address, const char* comment) {
  if (!function) return;
  guard(__func__, [&] {
    return with_function(function, [&] {
      if (!comment || !*comment)
        function->address_comments.erase(address);
      else
        function->address_comments[address] = comment;
      return 0;
    });
  }, 0);
}

uint64_t* BNGetCommentedAddresses(BNFunction* function, size_t* count) {
  size_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!function) return nullptr;
  auto fill = [&] {
    auto* out = new uint64_t[function->address_comments.size() + 1];
    size_t i = 0;
    for (const auto& [address, text] : function->address_comments) out[i++] = address;
    *count = i;
    return out;
  };
  return guard(__func__, [&] { return with_function(function, fill); }, nullptr);
}

void BNFreeAddressList(uint64_t* addresses) { delete[] addresses; }

}
