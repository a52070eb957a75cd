#pragma once
// Reading a database the programs wrote, through the host API.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "binaryninjaapi.h"

namespace tools_test {

// A database opened without analysis; its file is closed when the object goes.
class OpenDatabase {
public:
  explicit OpenDatabase(const std::string& path);
  ~OpenDatabase();
  OpenDatabase(const OpenDatabase&) = delete;
  OpenDatabase& operator=(const OpenDatabase&) = delete;

  explicit operator bool() const { return bool(view_); }
  BinaryNinja::BinaryView* operator->() const { return view_.GetPtr(); }

  std::set<uint64_t> function_starts() const;
  // Address to the type text of each data variable.
  std::map<uint64_t, std::string> data_variables() const;
  // The little-endian word of `size` bytes at `address`.
  uint64_t read_word(uint64_t address, size_t size) const;

private:
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

}  // namespace tools_test
