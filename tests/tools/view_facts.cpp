/*
 * Wraps a database loaded through the host API with analysis off and reads facts from its view;
 * the destructor closes the file.
 */
#include "view_facts.h"

namespace tools_test {

OpenDatabase::OpenDatabase(const std::string& path) : view_(BinaryNinja::Load(path, false)) {}

OpenDatabase::~OpenDatabase() {
  // A failed load leaves view_ null, so there is no file to close.
  if (view_) view_->GetFile()->Close();
}

std::set<uint64_t> OpenDatabase::function_starts() const {
  std::set<uint64_t> starts;
  for (const auto& function : view_->GetAnalysisFunctionList()) starts.insert(function->GetStart());
  return starts;
}

std::map<uint64_t, std::string> OpenDatabase::data_variables() const {
  std::map<uint64_t, std::string> out;
  for (const auto& [address, variable] : view_->GetDataVariables())
    out[address] = variable.type.GetValue() ? variable.type.GetValue()->GetString() : "";
  return out;
}

uint64_t OpenDatabase::read_word(uint64_t address, size_t size) const {
  const std::vector<uint8_t> bytes = view_->ReadBuffer(address, size);
  uint64_t value = 0;
  // Bytes are taken from last to first so the first becomes lowest: {0x34, 0x12} gives 0x1234.
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace tools_test
