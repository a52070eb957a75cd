/*
 * Turns the text that llvm-dwarfdump prints for --debug-info into a tree of Die values, and gives
 * tests ways to search that tree. parse_listing reads the listing one line at a time. Entry lines
 * open a Die whose depth comes from their indentation. Attribute lines attach to the most recently
 * opened Die. A value whose brackets are still open carries on over the following lines. The Die
 * accessors read the stored attribute strings back as names, referenced names or numbers, and walk
 * the children either directly or depth first. dwarfdump and dwarf_verify run the tool on a path
 * and return the parsed tree or the raw output.
 */
#include "dwarf_tree.h"

#include <regex>
#include <sstream>

#include "commands.h"

namespace dwptest {

// Scans in listing order, so if an attribute repeats, the first one wins. The returned pointer
// points into attributes and stays valid only while this Die is unchanged.
const std::string* Die::get(std::string_view attribute) const {
  for (const auto& [key, value] : attributes)
    if (key == attribute) return &value;
  return nullptr;
}

std::string Die::name() const {
  const std::string* value = get("DW_AT_name");
  // Keeps what lies between the first and the last character, so the stored "\"main\"" gives main.
  if (!value || value->size() < 2 || value->front() != '"') return {};
  return value->substr(1, value->size() - 2);
}

std::string Die::referenced_name(std::string_view attribute) const {
  const std::string* value = get(attribute);
  if (!value) return {};
  const auto open = value->find('"');
  const auto close = value->rfind('"');
  // Takes the text between the first and the last quote, so (0x0000002a "int") gives int. A value
  // with a single quote has close == open and gives empty.
  if (open == std::string::npos || close <= open) return {};
  return value->substr(open + 1, close - open - 1);
}

std::optional<uint64_t> Die::number(std::string_view attribute) const {
  const std::string* value = get(attribute);
  if (!value || value->empty()) return std::nullopt;
  try {
    size_t used = 0;
    // Base 0 lets stoull read "0x18" as hexadecimal and "24" as decimal, so both give 24. Text
    // after the digits is ignored. Non-numeric or out-of-range text throws, and the catch turns
    // that into nullopt.
    const uint64_t n = std::stoull(*value, &used, 0);
    return n;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<const Die*> Die::children_tagged(std::string_view wanted) const {
  std::vector<const Die*> out;
  for (const Die& c : children)
    if (c.tag == wanted) out.push_back(&c);
  return out;
}

const Die* Die::child(std::string_view wanted, std::string_view wanted_name) const {
  for (const Die& c : children)
    if (c.tag == wanted && c.name() == wanted_name) return &c;
  return nullptr;
}

// Pre-order: each child comes before its own descendants. This Die itself is never included.
std::vector<const Die*> Die::all_tagged(std::string_view wanted) const {
  std::vector<const Die*> out;
  for (const Die& c : children) {
    if (c.tag == wanted) out.push_back(&c);
    for (const Die* d : c.all_tagged(wanted)) out.push_back(d);
  }
  return out;
}

// Returns the first match in that pre-order walk. The name is compared through name(), so an entry
// without DW_AT_name matches only an empty wanted_name.
const Die* Die::find(std::string_view wanted, std::string_view wanted_name) const {
  for (const Die* d : all_tagged(wanted))
    if (d->name() == wanted_name) return d;
  return nullptr;
}

namespace {

// Counts opening minus closing brackets that lie outside quotes. A backslash inside quotes skips
// the next character, so an escaped quote does not end the quoted text. The quote state starts
// over on each call, because each call covers one line.
int bracket_balance(const std::string& text) {
  int balance = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && quoted) {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '(' || c == '[')) {
      ++balance;  // llvm-dwarfdump writes address ranges half open: [start, end)
    } else if (!quoted && (c == ')' || c == ']')) {
      --balance;
    }
  }
  return balance;
}

}  // namespace

DwarfListing parse_listing(const std::string& text) {
  // m[2] holds the run of spaces after the colon, which gives the depth. A NULL entry closes the
  // children of a level.
  static const std::regex entry(R"(^0x([0-9a-f]+):( +)(DW_TAG_\w+|NULL))");
  // The opening bracket is consumed here, so m[2] starts after it and still holds the closing
  // bracket.
  static const std::regex attribute(R"(^\s+(DW_AT_\w+)\s+\((.*)$)");
  static const std::regex format(R"(file format (.+)$)");
  DwarfListing listing;
  listing.text = text;
  // stack[k] is the open entry at depth k.
  std::vector<Die*> stack;  // the open entries by depth
  Die* current = nullptr;
  // Points into the last attribute of current. It stays valid because continuation lines are
  // handled before anything else can add to that Die.
  std::string* open_value = nullptr;  // an attribute value that goes on over several lines
  int open_balance = 0;

  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (open_value) {
      *open_value += "\n" + line;
      open_balance += bracket_balance(line);
      // At zero or below, the value is complete, and its last character is taken as the closing
      // bracket.
      if (open_balance <= 0) {
        open_value->pop_back();  // the closing bracket
        open_value = nullptr;
      }
      continue;
    }
    // Only the first format line counts.
    if (listing.format.empty() && std::regex_search(line, m, format)) {
      listing.format = m[1].str();
    } else if (std::regex_search(line, m, entry)) {
      // Depth 0 has one space and each further level adds two. One space gives 0, three spaces
      // give 1.
      const size_t depth = (m[2].length() - 1) / 2;
      if (m[3] == "NULL") {
        current = nullptr;
        // Clearing current keeps any stray attribute lines from attaching to the closed level. The
        // stack is trimmed by the next entry's depth instead.
        continue;
      }
      Die die;
      die.offset = std::stoull(m[1].str(), nullptr, 16);
      die.tag = m[3].str();
      // Truncating before the push leaves only ancestors on the stack. A push_back into the
      // parent's children may move earlier siblings, and their pointers are dropped here.
      stack.resize(std::min(stack.size(), depth));
      // A push into units may move every earlier unit, so the stack restarts with just the new
      // unit.
      if (depth == 0 || stack.empty()) {
        listing.units.push_back(std::move(die));
        current = &listing.units.back();
        stack.assign(1, current);
      } else {
        Die* parent = stack.back();
        parent->children.push_back(std::move(die));
        current = &parent->children.back();
        stack.push_back(current);
      }
    } else if (current && std::regex_search(line, m, attribute)) {
      std::string value = m[2].str();
      // The 1 stands for the bracket the regex consumed. For "0x10)" this is 1 - 1 = 0, so the
      // value closes on this line. For "0x00000000: " it is 1, so the value stays open.
      const int balance = 1 + bracket_balance(value);
      current->attributes.emplace_back(m[1].str(), value);
      if (balance > 0) {
        open_value = &current->attributes.back().second;
        open_balance = balance;
      } else {
        current->attributes.back().second.pop_back();
      }
    }
  }
  return listing;
}

DwarfListing dwarfdump(const std::string& path) {
  // Stderr is merged into the listing text, and lines that match no pattern are skipped by the
  // parser.
  return parse_listing(zbtest::run_command(std::string(LLVM_DWARFDUMP) + " --debug-info " + zbtest::quoted(path) +
                                           " 2>&1"));
}

std::string dwarf_verify(const std::string& path) {
  // Returns the raw report. Callers search it for "No errors.".
  return zbtest::run_command(std::string(LLVM_DWARFDUMP) + " --verify " + zbtest::quoted(path) + " 2>&1");
}

}  // namespace dwptest
