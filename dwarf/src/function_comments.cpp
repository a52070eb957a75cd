// Comments inside a function: the comment at a block's first address describes the block (or,
// in a function of one block, the function); every later commented instruction gets a lexical
// block of its own, one instruction long.
#include <algorithm>

#include "dwarf_plugin/function_engine.hpp"
#include "dwarf_plugin/log.hpp"

namespace dwarf_plugin {

namespace editor = ZUVO::dwarf::editor;
using BinaryNinja::Ref;

namespace {

std::vector<uint64_t> commented_addresses(BNFunction* function) {
  size_t count = 0;
  uint64_t* raw = BNGetCommentedAddresses(function, &count);
  std::vector<uint64_t> addresses(raw, raw + (raw ? count : 0));
  BNFreeAddressList(raw);
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

// A commented instruction: its address, one past its end, and its comment.
struct CommentedInstruction {
  uint64_t start;
  uint64_t end;
  std::string text;
};

}  // namespace

void FunctionEngine::add_address_comments(editor::Function& out, BinaryNinja::Function& function,
                                          const std::string& name) {
  BNFunction* handle = function.GetObject();
  const std::vector<Ref<BinaryNinja::BasicBlock>> blocks = function.GetBasicBlocks();
  if (blocks.empty()) return;
  const std::vector<uint64_t> addresses = commented_addresses(handle);
  BNArchitecture* arch = BNGetFunctionArchitecture(handle);

  // Visits the commented instructions strictly inside [start, end): a comment at the start
  // belongs to the block itself.
  auto for_each_instruction = [&](uint64_t start, uint64_t end, const auto& visit) {
    for (auto it = std::upper_bound(addresses.begin(), addresses.end(), start);
         it != addresses.end() && *it < end; ++it) {
      const uint64_t a = *it;
      const std::string text = function.GetCommentForAddress(a);
      const size_t length = BNGetInstructionLength(view_->GetObject(), arch, a);
      log().debug("Adding comment for: {:#x}: {}", a, text);
      visit(CommentedInstruction{a, a + length, text});
    }
  };

  if (blocks.size() == 1) {
    const uint64_t start = blocks.front()->GetStart();
    if (const std::string comment = function.GetCommentForAddress(start); !comment.empty())
      out.add_description(comment);
    for_each_instruction(start, blocks.front()->GetEnd(), [&](const CommentedInstruction& instruction) {
      std::unique_ptr<editor::LexicalBlock> block = out.add_lexical_block(instruction.start, instruction.end);
      if (!block) {
        log().warn("Failed to create inst block for addr: {}:{:#x}", name, instruction.start);
        return;
      }
      block->add_description(instruction.text);
    });
    return;
  }

  for (const Ref<BinaryNinja::BasicBlock>& basic_block : blocks) {
    const uint64_t start = basic_block->GetStart(), end = basic_block->GetEnd();
    std::unique_ptr<editor::LexicalBlock> block = out.add_lexical_block(start, end);
    if (!block) {
      log().warn("Failed to add lexical block {}:[0x{:010x}, 0x{:010x}]", name, start, end);
      continue;
    }
    if (const std::string comment = function.GetCommentForAddress(start); !comment.empty())
      block->add_description(comment);
    for_each_instruction(start, end, [&](const CommentedInstruction& instruction) {
      std::unique_ptr<editor::LexicalBlock> inner = block->add_block(instruction.start, instruction.end);
      if (!inner) {
        log().warn("Failed to create inst block for addr: {}:{:#x}", name, instruction.start);
        return;
      }
      inner->add_description(instruction.text);
    });
  }
}

}  // namespace dwarf_plugin
