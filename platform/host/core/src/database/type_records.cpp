#include "database/type_records.h"

#include "serialize/type_json.h"

namespace bncore {

TypeRecordWriter::TypeRecordWriter(SqliteConnection& db)
    : insert_(db.prepare("INSERT INTO type_records(id, type) VALUES (?1, ?2)")) {}

void TypeRecordWriter::bind(SqliteStatement& s, int index, const BNType* type) {
  if (!type) {
    s.bind_null(index);
    return;
  }
  auto known = by_object_.find(type);
  if (known == by_object_.end()) {
    std::string text = write_json_document(type_to_json(type));
    auto [same, added] = by_text_.try_emplace(std::move(text), next_id_);
    if (added) {
      insert_.bind(1, next_id_).bind(2, same->first).run();
      ++next_id_;
    }
    known = by_object_.emplace(type, same->second).first;
  }
  s.bind(index, known->second);
}

TypeRecordReader::TypeRecordReader(SqliteConnection& db, int schema_version) : version_(schema_version) {
  if (version_ == 1) return;
  auto s = db.prepare("SELECT id, type FROM type_records");
  while (s.step()) records_[s.i64(0)].text = s.text(1);
}

Rc<BNType> TypeRecordReader::parse(const std::string& text, const std::string& what) {
  Json::Value document;
  std::string error;
  if (!parse_json_document(text, document, error)) throw DatabaseError{fmt::format("{}: broken JSON: {}", what, error)};
  Rc<BNType> type;
  if (!type_from_json(document, type, error)) throw DatabaseError{fmt::format("{}: {}", what, error)};
  return type;
}

}  // namespace bncore
