#include "database/type_records.h"

#include <algorithm>

namespace bncore {

TypeRecordWriter::TypeRecordWriter(SqliteConnection& db)
    : insert_(db.prepare("INSERT INTO type_records(id, type) VALUES (?1, ?2)")) {}

int64_t TypeRecordWriter::id(const BNType* type) {
  if (auto known = by_object_.find(type); known != by_object_.end()) return known->second.id;
  // Nested types get their records first, so a record only refers to earlier ones. A type nested
  // deeper than a reader accepts is refused before the walk goes deeper still.
  if (depth_ > kMaxTypeDepth) throw RecordError{fmt::format("types nested more than {} deep", kMaxTypeDepth)};
  ++depth_;
  const int outer_height = std::exchange(nested_height_, 0);
  RecordWriter out;
  encode_type_record(*type, out, *this);  // a failure ends the save: the counts need no repair
  --depth_;
  const int height = std::exchange(nested_height_, outer_height);
  if (height > kMaxTypeDepth) throw RecordError{fmt::format("types nested more than {} deep", kMaxTypeDepth)};

  auto [same, added] = by_bytes_.try_emplace(out.bytes(), Written{next_id_, height});
  if (added) {
    insert_.bind(1, next_id_).bind_blob(2, same->first.data(), same->first.size()).run();
    ++next_id_;
  }
  by_object_.emplace(type, same->second);
  return same->second.id;
}

uint64_t TypeRecordWriter::record_id(const BNType* type) {
  if (!type) return 0;
  const int64_t nested = id(type);
  nested_height_ = std::max(nested_height_, by_object_.at(type).height + 1);
  return static_cast<uint64_t>(nested);
}

TypeRecordReader::TypeRecordReader(SqliteConnection& db, int schema_version) : version_(schema_version) {
  if (version_ == 1) return;
  if (version_ >= 3) {
    read_records(db);
    return;
  }
  auto s = db.prepare("SELECT id, type FROM type_records");
  while (s.step()) json_records_[s.i64(0)].text = s.text(1);
}

void TypeRecordReader::read_records(SqliteConnection& db) {
  auto s = db.prepare("SELECT id, type FROM type_records ORDER BY id");
  while (s.step()) {
    decoding_ = types_.size() + 1;
    const int64_t id = s.i64(0);
    if (id < 0 || static_cast<uint64_t>(id) != decoding_)
      throw DatabaseError{fmt::format("type record {} is out of sequence (record {} was expected)", id, decoding_)};
    nested_height_ = 0;
    RecordReader in(s.bytes(1));
    try {
      types_.push_back(decode_type_record(in, *this));
    } catch (const RecordError& e) {
      throw DatabaseError{fmt::format("type record {}: {}", id, e.what)};
    }
    if (nested_height_ > kMaxTypeDepth)
      throw DatabaseError{fmt::format("type record {}: types nested more than {} deep", id, kMaxTypeDepth)};
    heights_.push_back(nested_height_);
  }
  decoding_ = 0;
}

Rc<BNType> TypeRecordReader::record_type(uint64_t id) {
  if (id == 0) return nullptr;
  if (id == decoding_) throw RecordError{fmt::format("type record {} contains itself", id)};
  if (id > decoding_) throw RecordError{fmt::format("refers to type record {}, which is not stored before it", id)};
  nested_height_ = std::max(nested_height_, heights_[id - 1] + 1);
  return types_[id - 1];
}

Rc<BNType> TypeRecordReader::json_record(int64_t id, int depth, const std::string& what) {
  auto it = json_records_.find(id);
  if (it == json_records_.end()) throw DatabaseError{fmt::format("{}: type record {} does not exist", what, id)};
  JsonRecord& r = it->second;
  if (r.type) return r.type;
  // A record that (through others) holds itself would never end.
  if (r.parsing) {
    std::string chain;
    for (int64_t outer : parsing_) chain += fmt::format("{} in ", outer);
    throw DatabaseError{fmt::format("{}: type record {} contains itself (record {}{})", what, id, chain, id)};
  }
  r.parsing = true;
  parsing_.push_back(id);
  // `what` may be `what_` itself (a nested record is read for the same owner): copy it first.
  std::string owner = what;
  const std::string outer = std::exchange(what_, owner);
  r.type = parse(r.text, owner, depth);
  what_ = outer;
  parsing_.pop_back();
  r.parsing = false;
  return r.type;
}

Rc<BNType> TypeRecordReader::read(const Json::Value& value, int depth) {
  if (value.isNull()) return nullptr;
  if (!value.isInt64()) throw DatabaseError{fmt::format("{}: a nested type is not a record id", what_)};
  return json_record(value.asInt64(), depth, what_);
}

Rc<BNType> TypeRecordReader::parse(const std::string& text, const std::string& what, int depth) {
  // Messages about a record name it as well as its owner.
  const std::string where = parsing_.empty() ? what : fmt::format("{}, type record {}", what, parsing_.back());
  Json::Value document;
  std::string error;
  if (!parse_json_document(text, document, error)) throw DatabaseError{fmt::format("{}: broken JSON: {}", where, error)};
  Rc<BNType> type;
  NestedTypeReader* nested = version_ == 1 ? nullptr : this;
  if (!type_from_json(document, type, error, nested, depth)) throw DatabaseError{fmt::format("{}: {}", where, error)};
  return type;
}

}  // namespace bncore
