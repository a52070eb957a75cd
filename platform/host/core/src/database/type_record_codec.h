#pragma once
// One type as the bytes of a database type record: every part of the type is kept (as in the JSON
// serialisation of type libraries), with the types nested in it (a child, structure members,
// parameters) as the ids of their own records. Both directions hold a type to the same limits,
// so a type that is written is one that reads back.
#include <cstdint>

#include "base/object.h"
#include "database/record_bytes.h"
#include "types/type.h"

namespace bncore {

// Gives the record id of a nested type while a record is written (0 for no type).
class NestedRecordIds {
public:
  virtual ~NestedRecordIds() = default;
  virtual uint64_t record_id(const BNType* type) = 0;
};

// Gives the type of a record id while a record is read (id 0 is no type).
class NestedRecordTypes {
public:
  virtual ~NestedRecordTypes() = default;
  virtual Rc<BNType> record_type(uint64_t id) = 0;
};

// Appends `type` to `out`; throws RecordError naming the part of the type that no record can hold.
void encode_type_record(const BNType& type, RecordWriter& out, NestedRecordIds& nested);

// The type of one whole record; throws RecordError naming the part that is missing or invalid.
Rc<BNType> decode_type_record(RecordReader& in, NestedRecordTypes& nested);

}  // namespace bncore
