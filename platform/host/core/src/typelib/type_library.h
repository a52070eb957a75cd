#pragma once
// A type library: named types and named objects (function prototypes, variables) for one
// architecture and a set of platforms, kept apart from any view until a view attaches it.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

#include "base/names.h"
#include "base/object.h"
#include "binaryninjacore/base.h"
#include "types/type.h"

struct BNTypeLibrary : bncore::Object {
  std::string name;
  BNArchitecture* arch = nullptr;  // architectures live as long as the core
  std::vector<std::string> platforms;  // platform names, in the order they were added
  std::map<bncore::Name, bncore::Rc<BNType>> named_types;
  std::map<bncore::Name, bncore::Rc<BNType>> named_objects;
  bool finalized = false;

  mutable std::mutex lock;
};

namespace bncore {

// The file format of type libraries: a versioned JSON document.
inline constexpr const char* kTypeLibraryFormat = "zb-type-library";
inline constexpr unsigned kTypeLibraryVersion = 1;

// The library's content as a JSON document (also embedded in databases).
Json::Value type_library_to_json(const BNTypeLibrary& library);
// A library from its JSON document, given as text or as a value; null with `error` when the
// document is not a valid one. Members the format does not have are skipped unread.
Rc<BNTypeLibrary> type_library_from_json_text(std::string_view text, std::string& error);
Rc<BNTypeLibrary> type_library_from_json(const Json::Value& document, std::string& error);

// Writes the library to `path` through a temporary file renamed into place.
bool write_type_library(const BNTypeLibrary& library, const std::string& path, std::string& error);
// Reads the regular file at `path`, in memory bounded by its size.
Rc<BNTypeLibrary> read_type_library(const std::string& path, std::string& error);

// The id under which a library's named type is defined in a view: the id the library's own
// references use for that name when there is one, else one derived from the library and the name.
std::map<Name, std::string> type_library_ref_ids(const BNTypeLibrary& library);
std::string type_library_type_id(const BNTypeLibrary& library, const std::map<Name, std::string>& ref_ids,
                                 const Name& name);

}  // namespace bncore
