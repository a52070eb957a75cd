#pragma once
// What llvm-readobj --unwind says of a Windows image's runtime functions, in the terms the
// runtime-functions pass types them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace analysis_pe_runtime_test {

struct XdataRecord {
  uint64_t address = 0;      // of the .xdata record
  bool extended = false;     // the second header word is there
  uint64_t scopes = 0;       // epilog-scope words (0 when the single epilog is packed in the header)
  uint64_t code_bytes = 0;   // unwind-code bytes
  bool handler = false;      // an exception-handler RVA follows the codes
  uint64_t header_size() const { return extended ? 8 : 4; }
  uint64_t scopes_at() const { return address + header_size(); }
  uint64_t codes_at() const { return scopes_at() + scopes * 4; }
  uint64_t handler_at() const { return codes_at() + code_bytes; }
};

struct RuntimeFunction {
  uint64_t function = 0;             // start address
  uint64_t pdata = 0;                // address of the entry's own record
  std::optional<XdataRecord> xdata;  // for unwind data outside the record
};

// The entries of the image at `path`, in table order; `record_size` is 12 for x86-64 and 8 for
// ARM64 (the record addresses follow from the exception directory of the file headers).
std::vector<RuntimeFunction> readobj_runtime_functions(const std::string& path, uint64_t record_size);

}  // namespace analysis_pe_runtime_test
