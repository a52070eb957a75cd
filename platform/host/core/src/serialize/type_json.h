#pragma once
// Types as JSON values: the one serialisation shared by type-library files and databases. Every
// part of a type is kept (class, widths, flags with confidences, names, structure layouts,
// enumerations, named references, function signatures with locations and calling conventions by
// name), so that reading back gives a type equal to the one written.
//
// Reading never trusts the document: every field is checked for kind and range, nesting is
// bounded, and a bad value gives an error text naming where it was found.
#include <json/json.h>

#include <string>

#include "base/names.h"
#include "base/object.h"
#include "types/type.h"

namespace bncore {

// Limits every stored type keeps, in type libraries and databases alike: deeper nesting or
// larger sizes are not real types, and readers refuse them.
inline constexpr int kMaxTypeDepth = 256;                        // pointer to array of structure of ...
inline constexpr uint64_t kMaxTypeWidth = uint64_t{1} << 48;     // widths and member offsets
inline constexpr uint64_t kMaxTypeAlignment = uint64_t{1} << 16;  // at least 1
inline constexpr uint64_t kMaxBitPosition = 7;
inline constexpr uint64_t kMaxBitWidth = 128;

// The types nested in a type (a child, structure members, parameters) are read in full unless
// this is given: then it reads them in their place, e.g. as references to records shared by many
// types.
class NestedTypeReader {
public:
  virtual ~NestedTypeReader() = default;
  // `depth`: the nesting level the type is read at; deeper than the limit fails the read.
  virtual Rc<BNType> read(const Json::Value& value, int depth) = 0;
};

Json::Value name_to_json(const Name& name);
Json::Value type_to_json(const BNType* type);  // null type: JSON null

bool name_from_json(const Json::Value& value, Name& out, std::string& error);
// A JSON null gives a null type.
bool type_from_json(const Json::Value& value, Rc<BNType>& out, std::string& error,
                    NestedTypeReader* nested = nullptr, int depth = 0);

// Parses `text` as one JSON document with nesting bounded; false with `error` on bad JSON.
bool parse_json_document(const std::string& text, Json::Value& out, std::string& error);
// Compact, deterministic text of a JSON value.
std::string write_json_document(const Json::Value& value);

}  // namespace bncore
