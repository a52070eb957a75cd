// Reading type libraries from their JSON documents as the bytes come in. Only the members the
// format has are read; anything else is passed over without being built, and the values that are
// built (one named entry at a time) are held to a memory budget set by the document's size, so
// that neither a large document nor a small one full of short values can exhaust memory.
#include <fmt/format.h>

#include <optional>
#include <set>

#include "arch/arch.h"
#include "base/regular_file.h"
#include "serialize/json_fields.h"
#include "serialize/json_stream.h"
#include "serialize/type_json.h"
#include "typelib/type_library.h"

namespace bncore {

namespace {

// Larger files are not type libraries of ours, and reading one could take more memory than a
// machine has to spare.
constexpr uint64_t kMaxTypeLibraryFile = uint64_t{128} << 20;
// Memory the values being read may hold at once: one named entry's values (about ten times the
// entry's text) and the platform names. The floor admits any single type of ordinary size.
constexpr uint64_t kBudgetFloor = uint64_t{64} << 20;
constexpr uint64_t kBudgetPerDocumentByte = 2;
// The nesting the type reader accepts: a type level takes a few JSON levels.
constexpr int kMaxDocumentDepth = 4 * 256 + 64;
// Longer than every member name the format has.
constexpr uint64_t kMaxKey = 32;

class LibraryReader {
public:
  LibraryReader(JsonStream& in, uint64_t document_size)
      : in_(in), budget_(kBudgetFloor + kBudgetPerDocumentByte * document_size) {}

  Rc<BNTypeLibrary> read(std::string& error) {
    try {
      if (in_.peek() != JsonStream::Kind::Object) {
        in_.skip_value();
        in_.finish();
        error = "the document is not a JSON object";
        return nullptr;
      }
      in_.begin_object();
      std::string key;
      while (in_.next_key(key, kMaxKey)) {
        if (!is_member(key)) {
          in_.skip_value();
          continue;
        }
        if (!seen_.insert(key).second) throw JsonSyntaxError{fmt::format("duplicate key '{}'", key)};
        member(key);
      }
      in_.finish();
    } catch (const JsonSyntaxError& e) {
      error = fmt::format("broken JSON: {}", e.what);
      return nullptr;
    } catch (const JsonReadError& e) {
      error = e.what;
      return nullptr;
    }
    // The format and its version first: a document of another kind or version is reported as
    // such rather than by the first of its members this reader does not understand.
    if (!format_ok_) {
      error = "not a type library (no format mark)";
    } else if (!version_error_.empty()) {
      error = version_error_;
    } else if (version_ != kTypeLibraryVersion) {
      error = fmt::format("unsupported type library version {} (this core reads version {})", version_,
                          kTypeLibraryVersion);
    } else if (!content_error_.empty()) {
      error = content_error_;
    } else {
      for (const char* required : {"name", "architecture", "platforms", "named_types", "named_objects"}) {
        if (seen_.count(required)) continue;
        error = fmt::format("missing field '{}'", required);
        return nullptr;
      }
      library_->finalized = true;
      return library_;
    }
    return nullptr;
  }

private:
  static bool is_member(const std::string& key) {
    static const std::set<std::string> members = {"format",    "version",     "name",         "architecture",
                                                  "platforms", "named_types", "named_objects"};
    return members.count(key) != 0;
  }

  // The first fault in the content is kept; reading goes on, without building, to find the
  // format mark and version.
  void content_error(std::string what) {
    if (content_error_.empty()) content_error_ = std::move(what);
  }

  bool next_is(JsonStream::Kind kind) { return in_.peek() == kind; }

  void member(const std::string& key) {
    if (key == "format") {
      format_ok_ = next_is(JsonStream::Kind::String) && in_.read_string(budget_) == kTypeLibraryFormat;
      if (!format_ok_) in_.skip_value();
    } else if (key == "version") {
      const uint64_t mark = budget_.used();
      const Json::Value value = in_.read_value(budget_);
      try {
        version_ = json_as_u64(value, "version");
        version_error_.clear();
      } catch (const JsonReadError& e) {
        version_error_ = e.what;
      }
      budget_.release_to(mark);
    } else if (key == "name") {
      if (next_is(JsonStream::Kind::String)) {
        library_->name = in_.read_string(budget_);
      } else {
        content_error("field 'name' is not a string");
        in_.skip_value();
      }
    } else if (key == "architecture") {
      read_architecture();
    } else if (key == "platforms") {
      read_platforms();
    } else {
      read_named_list(key, key == "named_types" ? library_->named_types : library_->named_objects);
    }
  }

  void read_architecture() {
    if (!next_is(JsonStream::Kind::String)) {
      if (!next_is(JsonStream::Kind::Null)) content_error("field 'architecture' is not a string");
      in_.skip_value();
      return;
    }
    const std::string name = in_.read_string(budget_);
    library_->arch = find_architecture(name);
    if (!library_->arch) content_error(fmt::format("unknown architecture '{}'", name));
  }

  void read_platforms() {
    if (!next_is(JsonStream::Kind::Array)) {
      content_error("field 'platforms' is not an array");
      in_.skip_value();
      return;
    }
    in_.begin_array();
    while (in_.next_element()) {
      if (next_is(JsonStream::Kind::String)) {
        library_->platforms.push_back(in_.read_string(budget_));
      } else {
        content_error("a platform name is not a string");
        in_.skip_value();
      }
    }
  }

  void read_named_list(const std::string& key, std::map<Name, Rc<BNType>>& out) {
    if (!next_is(JsonStream::Kind::Array)) {
      content_error(fmt::format("field '{}' is not an array", key));
      in_.skip_value();
      return;
    }
    in_.begin_array();
    for (size_t index = 0; in_.next_element(); ++index) {
      if (!content_error_.empty() || !next_is(JsonStream::Kind::Object)) {
        if (content_error_.empty()) content_error(fmt::format("{}[{}]: not an object", key, index));
        in_.skip_value();
        continue;
      }
      // The entry's values live only until its name and type are built from them.
      const uint64_t mark = budget_.used();
      read_named_entry(key, index, out);
      budget_.release_to(mark);
    }
  }

  void read_named_entry(const std::string& key, size_t index, std::map<Name, Rc<BNType>>& out) {
    std::optional<Json::Value> name_value, type_value;
    in_.begin_object();
    std::string member;
    while (in_.next_key(member, kMaxKey)) {
      std::optional<Json::Value>* slot = member == "name" ? &name_value : member == "type" ? &type_value : nullptr;
      if (!slot) {
        in_.skip_value();
        continue;
      }
      if (*slot) throw JsonSyntaxError{fmt::format("duplicate key '{}'", member)};
      *slot = in_.read_value(budget_);
    }
    if (!name_value) return content_error(fmt::format("{}[{}]: missing field 'name'", key, index));
    Name name;
    std::string error;
    if (!name_from_json(*name_value, name, error))
      return content_error(fmt::format("{}[{}]: name: {}", key, index, error));
    if (name.empty()) return content_error(fmt::format("{}[{}]: empty name", key, index));
    if (!type_value) return content_error(fmt::format("{}[{}] '{}': missing field 'type'", key, index, name.text()));
    Rc<BNType> type;
    if (!type_from_json(*type_value, type, error))
      return content_error(fmt::format("{}[{}] '{}': bad type: {}", key, index, name.text(), error));
    if (!type) return content_error(fmt::format("{}[{}] '{}': no type", key, index, name.text()));
    out[name] = std::move(type);
  }

  JsonStream& in_;
  JsonBudget budget_;
  Rc<BNTypeLibrary> library_ = make<BNTypeLibrary>();
  std::set<std::string> seen_;
  bool format_ok_ = false;
  uint64_t version_ = 0;
  std::string version_error_ = "missing field 'version'";
  std::string content_error_;
};

}  // namespace

Rc<BNTypeLibrary> type_library_from_json_text(std::string_view text, std::string& error) {
  JsonStream in = JsonStream::over(text, kMaxDocumentDepth);
  return LibraryReader(in, text.size()).read(error);
}

Rc<BNTypeLibrary> type_library_from_json(const Json::Value& document, std::string& error) {
  return type_library_from_json_text(write_json_document(document), error);
}

Rc<BNTypeLibrary> read_type_library(const std::string& path, std::string& error) {
  const RegularFile file = RegularFile::open(path, error);
  if (!file.is_open()) return nullptr;
  if (file.size() > kMaxTypeLibraryFile) {
    error = fmt::format("the file is too large for a type library ({} bytes, at most {})", file.size(),
                        kMaxTypeLibraryFile);
    return nullptr;
  }
  uint64_t at = 0;
  JsonStream in(
      [&](char* buffer, size_t size) {
        size_t got = 0;
        if (!file.read_at(at, buffer, size, got)) json_fail("read error");
        at += got;
        return got;
      },
      kMaxDocumentDepth);
  return LibraryReader(in, file.size()).read(error);
}

}  // namespace bncore
