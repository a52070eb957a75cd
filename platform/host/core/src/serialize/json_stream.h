#pragma once
// Reading a JSON document as its bytes come in, without holding its text or building values for
// the parts the reader does not want. A reader walks the document member by member: it skips
// what it does not know (in memory bounded by the nesting limit) and builds values only for the
// members it reads, each charged to a budget of memory.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bncore {

// The document is not well-formed JSON (or is nested deeper than allowed). Content that is
// well-formed but wrong is reported with JsonReadError (serialize/json_fields.h).
struct JsonSyntaxError {
  std::string what;
};

// Memory the values built from one document may hold at once, estimated from what a JSON value
// costs in memory rather than from the length of its text: a short value such as `1,` takes
// about fifty times its text. Charging past the limit throws JsonReadError.
class JsonBudget {
public:
  explicit JsonBudget(uint64_t limit) : limit_(limit) {}
  void charge(uint64_t bytes);
  uint64_t used() const { return used_; }
  uint64_t left() const { return limit_ - used_; }
  // Gives back what was charged since used() was `mark` (the values built since are gone).
  void release_to(uint64_t mark) { used_ = mark < used_ ? mark : used_; }

private:
  uint64_t limit_;
  uint64_t used_ = 0;
};

class JsonStream {
public:
  // Fills `buffer` with up to `size` bytes of the document; 0 at its end. It may throw
  // JsonReadError when the bytes cannot be read.
  using Source = std::function<size_t(char* buffer, size_t size)>;

  enum class Kind { Null, Boolean, Number, String, Array, Object };

  JsonStream(Source source, int max_depth);
  static JsonStream over(std::string_view text, int max_depth);

  // The kind of the next value.
  Kind peek();

  // Containers: begin_object() then next_key() until it gives false (the closing brace read);
  // after each key, exactly one value must be read or skipped. Arrays likewise. A key longer than
  // `max_key` bytes is passed over and `key` holds only its first `max_key` bytes then.
  void begin_object();
  bool next_key(std::string& key, uint64_t max_key);
  void begin_array();
  bool next_element();

  // The next value, which must be a string. Its length is charged to `budget`.
  std::string read_string(JsonBudget& budget);
  // The next value built whole, every part charged to `budget`. Duplicate keys are refused.
  Json::Value read_value(JsonBudget& budget);
  // Passes over the next value without building anything.
  void skip_value();
  // Nothing but blanks may follow the document.
  void finish();

  // Bytes of the document consumed so far.
  uint64_t offset() const { return buffer_offset_ + pos_; }

private:
  struct Open {
    bool object;
    bool first;
  };

  int peek_char();
  char take_char();
  void expect(char c);
  void skip_blanks();
  [[noreturn]] void fail(const std::string& what) const;
  void open(bool object);
  // Reads a string's text after its opening quote, keeping at most `keep` bytes of it in `out`
  // (none when null); false when there were more.
  bool scan_string(std::string* out, uint64_t keep);
  // The next key of the innermost object (`key` null: passed over), or false at its end;
  // `whole` tells whether the key fitted in `max_key` bytes.
  bool next_member(std::string* key, uint64_t max_key, bool* whole = nullptr);
  // A string value in full, or JsonReadError when it is longer than `max`.
  std::string take_string(uint64_t max);
  // Reads a number; its text goes to `out` when given.
  void scan_number(std::string* out);
  void scan_literal(const char* word);
  Json::Value number_value(const std::string& text) const;

  Source source_;
  int max_depth_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t buffer_offset_ = 0;
  bool at_end_ = false;
  std::vector<Open> open_;
};

}  // namespace bncore
