#include "functions/basic_blocks.h"

#include <array>
#include <map>
#include <set>
#include <utility>

#include "disasm/isa.h"

namespace bncore {

namespace {

struct Decoded {
  uint32_t length;
  bool ends_block;
};

class Descent {
public:
  Descent(const Decoder& decoder, const DescentInput& input) : decoder_(decoder), input_(input) {}

  std::vector<BlockRange> run() {
    leaders_.insert(input_.start);
    work_.push_back({input_.start, 0});
    while (!work_.empty()) {
      auto [address, it_left] = work_.back();
      work_.pop_back();
      follow(address, it_left);
    }
    return form_blocks();
  }

private:
  // Decodes straight-line code from `address` until control leaves or already-seen code is met.
  void follow(uint64_t address, uint8_t it_left) {
    const size_t max_len = max_instruction_length(decoder_.isa());
    std::array<uint8_t, 16> bytes{};
    while (!insns_.contains(address)) {
      if (insns_.size() >= input_.max_instructions) return;
      const size_t n = input_.read_code ? input_.read_code(address, bytes.data(), max_len) : 0;
      if (n == 0) return;
      auto insn = decoder_.decode(address, bytes.data(), n, it_left > 0);
      if (!insn || insn->length == 0) return;
      insns_.emplace(address, Decoded{insn->length, insn->ends_block()});
      const uint8_t it_next = insn->it_count ? insn->it_count : (it_left ? it_left - 1 : 0);

      const uint64_t next = address + insn->length;
      if (insn->target && (insn->flow == Flow::Branch || insn->flow == Flow::Jump)) add_target(*insn->target);
      if (insn->flow == Flow::Branch || insn->flow == Flow::ConditionalExit) leaders_.insert(next);
      if (!insn->falls_through() || next < address) return;  // no successor, or wrapped around
      address = next;
      it_left = it_next;
    }
  }

  void add_target(uint64_t target) {
    if (target != input_.start && input_.is_other_function && input_.is_other_function(target)) return;
    if (leaders_.insert(target).second || !insns_.contains(target)) work_.push_back({target, 0});
  }

  std::vector<BlockRange> form_blocks() {
    // An instruction reached by falling through from two places (overlapping code) starts a block
    // too, so that every instruction is walked by one block only.
    std::map<uint64_t, int> fall_in;
    for (const auto& [address, d] : insns_)
      if (!d.ends_block && insns_.contains(address + d.length)) ++fall_in[address + d.length];
    for (const auto& [address, count] : fall_in)
      if (count > 1) leaders_.insert(address);

    std::vector<BlockRange> blocks;
    for (uint64_t leader : leaders_) {
      auto it = insns_.find(leader);
      if (it == insns_.end()) continue;
      uint64_t end = leader;
      for (;;) {
        end = it->first + it->second.length;
        if (it->second.ends_block || end < it->first || leaders_.contains(end)) break;
        auto next = insns_.find(end);
        if (next == insns_.end()) break;
        it = next;
      }
      blocks.push_back({leader, end});
    }
    return blocks;
  }

  const Decoder& decoder_;
  const DescentInput& input_;
  std::map<uint64_t, Decoded> insns_;
  std::set<uint64_t> leaders_;
  std::vector<std::pair<uint64_t, uint8_t>> work_;
};

}  // namespace

std::vector<BlockRange> find_basic_blocks(const Decoder& decoder, const DescentInput& input) {
  return Descent(decoder, input).run();
}

}  // namespace bncore
