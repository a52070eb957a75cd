#pragma once
// Types in a database: each distinct type is written once to type_records and referred to by its
// id wherever a type is stored, so that many variables sharing a type cost one row each. A record
// refers to the types nested in it (members, children, parameters) by their record ids too.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/object.h"
#include "database/sqlite.h"
#include "serialize/type_json.h"
#include "types/type.h"

namespace bncore {

class TypeRecordWriter : private NestedTypeWriter {
public:
  explicit TypeRecordWriter(SqliteConnection& db);

  // Binds the id of `type`'s record to parameter `index` of `s`, writing the record on first use;
  // a null type binds SQL null. Types are compared by object first (the view shares one object
  // among its uses), then by their text, so equal types made separately share a record too.
  void bind(SqliteStatement& s, int index, const BNType* type);

private:
  int64_t id(const BNType* type);
  Json::Value write(const BNType* type) override;

  SqliteStatement insert_;
  std::unordered_map<const BNType*, int64_t> by_object_;
  std::unordered_map<std::string, int64_t> by_text_;
  int64_t next_id_ = 1;
};

class TypeRecordReader : private NestedTypeReader {
public:
  // `schema_version` 1 keeps a type's JSON text, nested types included, in each column instead of
  // a record id.
  TypeRecordReader(SqliteConnection& db, int schema_version);

  // The type stored in `column` (null for SQL null). A record is parsed on its first use and
  // shared by every later one (types are immutable). `what()` names the owner for messages.
  template <typename What>
  Rc<BNType> read(const SqliteStatement& s, int column, What&& what) {
    if (s.is_null(column)) return nullptr;
    if (version_ == 1) return parse(s.text(column), what());
    if (!s.is_integer(column)) throw DatabaseError{fmt::format("{}: the type is not a record id", what())};
    return record(s.i64(column), 0, what());
  }

private:
  struct Record {
    std::string text;
    Rc<BNType> type;  // parsed on first use
    bool parsing = false;
  };
  Rc<BNType> record(int64_t id, int depth, const std::string& what);
  Rc<BNType> read(const Json::Value& value, int depth) override;
  Rc<BNType> parse(const std::string& text, const std::string& what, int depth = 0);

  int version_;
  std::unordered_map<int64_t, Record> records_;
  std::string what_;  // the owner of the type being read, for messages about nested records
};

}  // namespace bncore
