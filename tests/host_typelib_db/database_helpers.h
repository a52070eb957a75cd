#pragma once
// What the database tests share: views decorated with one of everything a database keeps, and
// direct access to a database file's tables.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>

#include "binaryninjaapi.h"

namespace tldb_test {

// Closes the view's file when the test is done with it.
class OpenView {
public:
  explicit OpenView(BinaryNinja::Ref<BinaryNinja::BinaryView> view) : view_(std::move(view)) {}
  ~OpenView() {
    if (view_) view_->GetFile()->Close();
  }
  OpenView(const OpenView&) = delete;
  OpenView& operator=(const OpenView&) = delete;
  BinaryNinja::BinaryView* operator->() const { return view_.GetPtr(); }
  BinaryNinja::BinaryView* get() const { return view_.GetPtr(); }
  explicit operator bool() const { return bool(view_); }

private:
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

// Decorates a view with one of everything a database keeps, using two of its functions: types
// (a user structure with a bit field, an auto enumeration, types from an attached library "small"),
// symbols, comments, data variables, written bytes, tags, function types, stack variables.
void decorate(BinaryNinja::BinaryView* view, BinaryNinja::Ref<BinaryNinja::Function> twice,
              BinaryNinja::Ref<BinaryNinja::Function> sum);

// A raw view of the AArch64 code in `code_path` for the linux-aarch64 platform, with user functions
// at 0x40 and 0x80, decorated.
BinaryNinja::Ref<BinaryNinja::BinaryView> decorated_raw_view(const std::string& code_path);

sqlite3* open_db(const std::string& path);
void exec(sqlite3* db, const char* sql);
// The first column of the first row `sql` gives.
int64_t query_int(sqlite3* db, const char* sql);
// The type record ids of the data variables stored in `db` by address, read from their runs of
// records (a user variable's id over an auto one's).
std::map<uint64_t, int64_t> stored_variable_types(sqlite3* db);

// AArch64 code for raw views: `ret` instructions.
std::string aarch64_returns(size_t count);

}  // namespace tldb_test
