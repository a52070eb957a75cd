#pragma once
// Types in a database: each distinct type is written once to type_records and referred to by its
// id wherever a type is stored, so that many variables sharing a type cost one row each. A record
// refers to the types nested in it (members, children, parameters) by their record ids too, and
// only to records before it: records are numbered 1, 2, 3, ... and read in that order, each
// once, without recursion.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/object.h"
#include "database/sqlite.h"
#include "database/type_record_codec.h"
#include "serialize/type_json.h"
#include "types/type.h"

namespace bncore {

class TypeRecordWriter : private NestedRecordIds {
public:
  explicit TypeRecordWriter(SqliteConnection& db);

  // Binds the id of `type`'s record to parameter `index` of `s`, writing the record on first use;
  // a null type binds SQL null. Types are compared by object first (the view shares one object
  // among its uses), then by their bytes, so equal types made separately share a record too.
  // `what()` names the owner for messages about a type no record can hold.
  template <typename What>
  void bind(SqliteStatement& s, int index, const BNType* type, What&& what) {
    if (!type) {
      s.bind_null(index);
      return;
    }
    s.bind(index, id_of(type, what));
  }
  // The id of `type`'s record (not null), written on first use, for a record of bytes that refers
  // to it.
  template <typename What>
  int64_t id_of(const BNType* type, What&& what) {
    try {
      return id(type);
    } catch (const RecordError& e) {
      throw DatabaseError{fmt::format("{}: its type can't be stored: {}", what(), e.what)};
    }
  }

private:
  struct Written {
    int64_t id;
    int height;  // the longest chain of nested types below it
  };
  int64_t id(const BNType* type);
  uint64_t record_id(const BNType* type) override;

  SqliteStatement insert_;
  std::unordered_map<const BNType*, Written> by_object_;
  std::unordered_map<std::string, Written> by_bytes_;
  int64_t next_id_ = 1;
  int depth_ = 0;            // of the type being written, below the outermost
  int nested_height_ = 0;    // the tallest nested type of the record being written, plus one
};

class TypeRecordReader : private NestedTypeReader, private NestedRecordTypes {
public:
  // `schema_version` 1 keeps a type's JSON text, nested types included, in each column instead of
  // a record id; version 2 keeps records as JSON texts, parsed on first use; later versions keep
  // them as bytes, all read here.
  TypeRecordReader(SqliteConnection& db, int schema_version);

  // The type stored in `column` (null for SQL null), shared by every use of its record (types are
  // immutable). `what()` names the owner for messages.
  template <typename What>
  Rc<BNType> read(const SqliteStatement& s, int column, What&& what) {
    if (s.is_null(column)) return nullptr;
    if (version_ == 1) return parse(s.text(column), what());
    if (!s.is_integer(column)) throw DatabaseError{fmt::format("{}: the type is not a record id", what())};
    const int64_t id = s.i64(column);
    if (version_ == 2) return json_record(id, 0, what());
    if (id < 1 || static_cast<uint64_t>(id) > types_.size())
      throw DatabaseError{fmt::format("{}: type record {} does not exist", what(), id)};
    return types_[static_cast<size_t>(id - 1)];
  }
  // The type of record `id` of a schema that keeps records of bytes, for a record of bytes that
  // refers to it.
  Rc<BNType> record(uint64_t id) const {
    if (id < 1 || id > types_.size()) throw RecordError{fmt::format("type record {} does not exist", id)};
    return types_[static_cast<size_t>(id - 1)];
  }

private:
  // Schema 2: records as JSON texts, parsed on first use.
  struct JsonRecord {
    std::string text;
    Rc<BNType> type;
    bool parsing = false;
  };
  Rc<BNType> json_record(int64_t id, int depth, const std::string& what);
  Rc<BNType> read(const Json::Value& value, int depth) override;
  Rc<BNType> parse(const std::string& text, const std::string& what, int depth = 0);

  // Later schemas: every record decoded in id order.
  void read_records(SqliteConnection& db);
  Rc<BNType> record_type(uint64_t id) override;

  int version_;
  std::unordered_map<int64_t, JsonRecord> json_records_;
  // The records of a JSON type being parsed, outermost first, for messages.
  std::vector<int64_t> parsing_;
  std::string what_;  // the owner of the type being parsed, for messages about nested records

  std::vector<Rc<BNType>> types_;  // record id - 1
  std::vector<int> heights_;       // record id - 1
  uint64_t decoding_ = 0;          // the id of the record being decoded
  int nested_height_ = 0;
};

}  // namespace bncore
