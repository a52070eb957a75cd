#include "objdump_listing.h"

#include <array>
#include <cstdio>
#include <regex>
#include <sstream>

namespace fntest {

std::vector<ObjdumpFunction> objdump_functions(const std::string& path) {
  std::vector<ObjdumpFunction> out;
  const std::string text = run_command(std::string(LLVM_OBJDUMP) + " -d --section=.text '" + path + "'");
  static const std::regex header(R"(^([0-9a-f]+) <([^>]+)>:$)");
  static const std::regex insn(R"(^\s+([0-9a-f]+):\s+([0-9a-f]{2}(?: [0-9a-f]{2})*)\s*\t([^\t]*)\t?(.*)$)");
  static const std::regex target(R"((?:^|\s)0x([0-9a-f]+) <)");
  std::istringstream in(text);
  std::string line;
  std::smatch m;
  bool skipping = false;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, header)) {
      // ARM mapping symbols ($a, $t, $d) mark code and data, not functions.
      skipping = m[2].str().starts_with("$");
      if (!skipping) out.push_back({m[2], std::stoull(m[1], nullptr, 16), {}});
    } else if (!out.empty() && !skipping && std::regex_match(line, m, insn)) {
      ObjdumpInsn i;
      i.address = std::stoull(m[1], nullptr, 16);
      i.length = (m[2].str().size() + 1) / 3;
      i.mnemonic = m[3];
      while (!i.mnemonic.empty() && i.mnemonic.back() == ' ') i.mnemonic.pop_back();
      i.operands = m[4];
      std::smatch t;
      if (std::regex_search(i.operands, t, target)) i.target = std::stoull(t[1], nullptr, 16);
      out.back().insns.push_back(i);
    }
  }
  return out;
}

std::optional<uint64_t> section_address(const std::string& path, const std::string& section) {
  const std::string text = run_command(std::string(LLVM_OBJDUMP) + " -h '" + path + "'");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string idx, name, size, vma;
    if (fields >> idx >> name >> size >> vma && name == section) return std::stoull(vma, nullptr, 16);
  }
  return std::nullopt;
}

void PrintTo(const Block& b, std::ostream* os) { *os << std::hex << "[0x" << b.start << ", 0x" << b.end << ")"; }

namespace {

enum class Kind { Normal, Call, Branch, Jump, Indirect, Return, CondExit, Stop };

bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

const std::set<std::string> arm_conditions = {"eq", "ne", "cs", "hs", "cc", "lo", "mi", "pl", "vs",
                                              "vc", "hi", "ls", "ge", "lt", "gt", "le", "al"};

// `m` is `base` followed by nothing or a condition; sets `conditional`.
bool arm_form(const std::string& m, const std::string& base, bool& conditional) {
  if (!starts_with(m, base)) return false;
  const std::string rest = m.substr(base.size());
  if (rest.empty() || rest == "al") {
    conditional = false;
    return true;
  }
  conditional = arm_conditions.contains(rest);
  return conditional;
}

Kind classify(const ObjdumpInsn& i, IsaFamily isa) {
  std::string m = i.mnemonic;
  switch (isa) {
    case IsaFamily::X86:
      if (starts_with(m, "ret") || starts_with(m, "iret")) return Kind::Return;
      if (m == "ud2" || m == "hlt") return Kind::Stop;
      if (starts_with(m, "call")) return Kind::Call;
      if (starts_with(m, "jmp")) return i.target ? Kind::Jump : Kind::Indirect;
      if (starts_with(m, "j") || starts_with(m, "loop")) return Kind::Branch;
      return Kind::Normal;
    case IsaFamily::AArch64:
      if (m == "ret") return Kind::Return;
      if (m == "b") return Kind::Jump;
      if (starts_with(m, "b.") || m == "cbz" || m == "cbnz" || m == "tbz" || m == "tbnz") return Kind::Branch;
      if (m == "br") return Kind::Indirect;
      if (m == "bl" || m == "blr") return Kind::Call;
      if (m == "brk" || m == "hlt") return Kind::Stop;
      return Kind::Normal;
    case IsaFamily::Arm: {
      for (const char* width : {".w", ".n"})
        if (m.size() > 2 && m.substr(m.size() - 2) == width) m.resize(m.size() - 2);
      bool cond = false;
      auto leave = [&](Kind k) { return cond ? Kind::CondExit : k; };
      if (arm_form(m, "bl", cond) && !cond) return Kind::Call;
      if (arm_form(m, "blx", cond)) return Kind::Call;
      if (arm_form(m, "bx", cond)) return leave(i.operands == "lr" ? Kind::Return : Kind::Indirect);
      if (arm_form(m, "b", cond)) return cond ? Kind::Branch : Kind::Jump;
      if (m == "cbz" || m == "cbnz") return Kind::Branch;
      if (m == "udf") return Kind::Stop;
      if (m == "tbb" || m == "tbh") return Kind::Indirect;
      const bool pc_in_list = i.operands.find("pc}") != std::string::npos;
      if ((arm_form(m, "pop", cond) || starts_with(m, "ldm")) && pc_in_list) return leave(Kind::Return);
      if ((arm_form(m, "ldr", cond) || arm_form(m, "add", cond)) && starts_with(i.operands, "pc,"))
        return leave(Kind::Indirect);
      if (arm_form(m, "mov", cond) && i.operands == "pc, lr") return leave(Kind::Return);
      return Kind::Normal;
    }
  }
  return Kind::Normal;
}

}  // namespace

std::vector<Block> expected_blocks(const ObjdumpFunction& f, IsaFamily isa, const std::set<uint64_t>& function_starts) {
  std::map<uint64_t, std::pair<const ObjdumpInsn*, Kind>> insns;
  for (const auto& i : f.insns) insns[i.address] = {&i, classify(i, isa)};
  std::set<uint64_t> leaders{f.start}, seen;
  std::vector<uint64_t> work{f.start};
  while (!work.empty()) {
    uint64_t a = work.back();
    work.pop_back();
    while (insns.contains(a) && seen.insert(a).second) {
      const auto& [i, kind] = insns[a];
      const uint64_t next = a + i->length;
      if ((kind == Kind::Branch || kind == Kind::Jump) && i->target &&
          !(function_starts.contains(*i->target) && *i->target != f.start)) {
        leaders.insert(*i->target);
        work.push_back(*i->target);
      }
      if (kind == Kind::Branch || kind == Kind::CondExit) leaders.insert(next);
      if (kind == Kind::Jump || kind == Kind::Indirect || kind == Kind::Return || kind == Kind::Stop) break;
      a = next;
    }
  }
  std::vector<Block> blocks;
  for (uint64_t l : leaders) {
    if (!seen.contains(l)) continue;
    uint64_t a = l, end = l;
    for (;;) {
      const auto& [i, kind] = insns[a];
      end = a + i->length;
      if (kind != Kind::Normal && kind != Kind::Call) break;
      if (leaders.contains(end) || !seen.contains(end)) break;
      a = end;
    }
    blocks.push_back({l, end});
  }
  return blocks;
}

}  // namespace fntest
