/*
 * Builds the expected runtime-function list from llvm-readobj output. The file headers give the
 * image base and the exception table's RVA, and the unwind dump gives each entry's function and,
 * where present, its xdata record. Entry i's .pdata address is base + table RVA + i * record_size,
 * so callers pass the record size of the image's architecture. Any missing number throws rather
 * than yielding a partial list.
 */
#include "unwind_oracle.h"

#include <stdexcept>

#include "readobj_tree.h"

namespace analysis_pe_runtime_test {

using zbtest::Node;
using zbtest::num;

namespace {

// A depth-first search that checks each node before its children and returns the first match, or
// null.
const Node* find(const Node& node, const std::string& name) {
  if (node.name == name) return &node;
  for (const Node& child : node.children)
    if (const Node* found = find(child, name)) return found;
  return nullptr;
}

uint64_t field(const Node& node, const std::string& key) {
  const uint64_t value = num(node, key);
  // num's two largest values are treated as no number, so a missing key throws instead of becoming
  // an address.
  if (value >= ~uint64_t{0} - 1) throw std::runtime_error("llvm-readobj gave no number for " + key);
  return value;
}

}  // namespace

std::vector<RuntimeFunction> readobj_runtime_functions(const std::string& path, uint64_t record_size) {
  const Node headers = zbtest::readobj(LLVM_READOBJ, "--file-headers", path);
  const Node* optional = find(headers, "DataDirectory");
  const Node* image = find(headers, "ImageOptionalHeader");
  if (!optional || !image) throw std::runtime_error("llvm-readobj gave no optional header for " + path);
  const uint64_t base = field(*image, "ImageBase");
  const uint64_t table = base + field(*optional, "ExceptionTableRVA");

  const Node unwind = zbtest::readobj(LLVM_READOBJ, "--unwind", path);
  const Node* info = find(unwind, "UnwindInformation");
  if (!info) throw std::runtime_error("llvm-readobj gave no unwind information for " + path);
  std::vector<RuntimeFunction> out;
  for (const Node* rf : info->children_named("RuntimeFunction")) {
    RuntimeFunction entry;
    entry.function = rf->get("StartAddress") ? field(*rf, "StartAddress") : field(*rf, "Function");
    // For example, with record_size 8 the third entry lies at table + 16.
    entry.pdata = table + out.size() * record_size;
    if (const Node* data = rf->child("ExceptionData")) {
      XdataRecord x;
      x.address = field(*rf, "ExceptionRecord");
      const bool packed_epilog = *data->get("EpiloguePacked") == "Yes";
      const uint64_t epilog_field = packed_epilog ? field(*data, "EpilogueOffset") : field(*data, "EpilogueScopes");
      // ByteCodeLength is in bytes while the header counts words, so 128 bytes give 32 words and
      // therefore an extended header.
      const uint64_t code_words = field(*data, "ByteCodeLength") / 4;
      // The 5-bit counts of the first word hold up to 31; both 0 means the second word is there.
      x.extended = epilog_field > 31 || code_words > 31 || (epilog_field == 0 && code_words == 0);
      // A packed epilogue keeps an offset in its field, not a count, so it has no scope array.
      x.scopes = packed_epilog ? 0 : field(*data, "EpilogueScopes");
      x.code_bytes = field(*data, "ByteCodeLength");
      x.handler = *data->get("ExceptionData") == "Yes";
      entry.xdata = x;
    }
    out.push_back(entry);
  }
  return out;
}

}  // namespace analysis_pe_runtime_test
