#include "database/type_records.h"

namespace bncore {

TypeRecordWriter::TypeRecordWriter(SqliteConnection& db)
    : insert_(db.prepare("INSERT INTO type_records(id, type) VALUES (?1, ?2)")) {}

void TypeRecordWriter::bind(SqliteStatement& s, int index, const BNType* type) {
  if (type)
    s.bind(index, id(type));
  else
    s.bind_null(index);
}

int64_t TypeRecordWriter::id(const BNType* type) {
  if (auto known = by_object_.find(type); known != by_object_.end()) return known->second;
  // Nested types get their records first, so a record only refers to earlier ones.
  std::string text = write_json_document(type_to_json(type, this));
  auto [same, added] = by_text_.try_emplace(std::move(text), next_id_);
  if (added) {
    insert_.bind(1, next_id_).bind(2, same->first).run();
    ++next_id_;
  }
  by_object_.emplace(type, same->second);
  return same->second;
}

Json::Value TypeRecordWriter::write(const BNType* type) {
  return type ? Json::Value(Json::Int64(id(type))) : Json::Value(Json::nullValue);
}

TypeRecordReader::TypeRecordReader(SqliteConnection& db, int schema_version) : version_(schema_version) {
  if (version_ == 1) return;
  auto s = db.prepare("SELECT id, type FROM type_records");
  while (s.step()) records_[s.i64(0)].text = s.text(1);
}

Rc<BNType> TypeRecordReader::record(int64_t id, int depth, const std::string& what) {
  auto it = records_.find(id);
  if (it == records_.end()) throw DatabaseError{fmt::format("{}: the type record does not exist", what)};
  Record& r = it->second;
  if (r.type) return r.type;
  // A record that (through others) holds itself would never end.
  if (r.parsing) throw DatabaseError{fmt::format("{}: type record {} contains itself", what, id)};
  r.parsing = true;
  const std::string outer = std::exchange(what_, what);
  r.type = parse(r.text, what, depth);
  what_ = outer;
  r.parsing = false;
  return r.type;
}

Rc<BNType> TypeRecordReader::read(const Json::Value& value, int depth) {
  if (value.isNull()) return nullptr;
  if (!value.isInt64()) throw DatabaseError{fmt::format("{}: a nested type is not a record id", what_)};
  return record(value.asInt64(), depth, what_);
}

Rc<BNType> TypeRecordReader::parse(const std::string& text, const std::string& what, int depth) {
  Json::Value document;
  std::string error;
  if (!parse_json_document(text, document, error)) throw DatabaseError{fmt::format("{}: broken JSON: {}", what, error)};
  Rc<BNType> type;
  NestedTypeReader* nested = version_ == 1 ? nullptr : this;
  if (!type_from_json(document, type, error, nested, depth)) throw DatabaseError{fmt::format("{}: {}", what, error)};
  return type;
}

}  // namespace bncore
