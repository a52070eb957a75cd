#include "serialize/json_stream.h"

#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "serialize/json_fields.h"

namespace bncore {

namespace {

constexpr size_t kBufferSize = size_t{64} << 10;
// Longer number texts are not numbers a document of ours holds.
constexpr size_t kMaxNumberText = 512;

// What building a value costs in memory: a value in its container's node, and a string's or a
// key's own allocation on top of its bytes.
constexpr uint64_t kValueCost = 96;
constexpr uint64_t kTextCost = 48;

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

}  // namespace

void JsonBudget::charge(uint64_t bytes) {
  if (bytes > limit_ - used_)
    json_fail(fmt::format("the document needs more than {} MiB of memory to read", (limit_ + (1 << 20) - 1) >> 20));
  used_ += bytes;
}

JsonStream::JsonStream(Source source, int max_depth)
    : source_(std::move(source)), max_depth_(max_depth), buffer_(kBufferSize) {}

JsonStream JsonStream::over(std::string_view text, int max_depth) {
  return JsonStream(
      [text, at = size_t{0}](char* buffer, size_t size) mutable {
        const size_t n = std::min(size, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return n;
      },
      max_depth);
}

void JsonStream::fail(const std::string& what) const {
  throw JsonSyntaxError{fmt::format("{} at byte {}", what, offset())};
}

int JsonStream::peek_char() {
  if (pos_ == end_) {
    if (at_end_) return -1;
    buffer_offset_ += end_;
    pos_ = end_ = 0;
    end_ = source_(buffer_.data(), buffer_.size());
    if (end_ == 0) {
      at_end_ = true;
      return -1;
    }
    // A byte-order mark may open the document.
    if (buffer_offset_ == 0 && end_ >= 3 && std::memcmp(buffer_.data(), "\xef\xbb\xbf", 3) == 0) pos_ = 3;
    if (pos_ == end_) return peek_char();
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

char JsonStream::take_char() {
  const int c = peek_char();
  if (c < 0) fail("unexpected end of the document");
  ++pos_;
  return static_cast<char>(c);
}

void JsonStream::expect(char c) {
  const char got = take_char();
  if (got != c) fail(fmt::format("expected '{}'", c));
}

void JsonStream::skip_blanks() {
  while (is_blank(peek_char())) ++pos_;
}

JsonStream::Kind JsonStream::peek() {
  skip_blanks();
  switch (peek_char()) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't':
    case 'f': return Kind::Boolean;
    case 'n': return Kind::Null;
    case -1: fail("unexpected end of the document");
    default:
      if (peek_char() == '-' || is_digit(peek_char())) return Kind::Number;
      fail("expected a value");
  }
}

void JsonStream::open(bool object) {
  if (open_.size() >= static_cast<size_t>(max_depth_)) fail(fmt::format("nesting deeper than {}", max_depth_));
  skip_blanks();
  expect(object ? '{' : '[');
  open_.push_back({object, true});
}

void JsonStream::begin_object() { open(true); }
void JsonStream::begin_array() { open(false); }

bool JsonStream::next_member(std::string* key, uint64_t max_key, bool* whole) {
  Open& top = open_.back();
  skip_blanks();
  if (top.first && peek_char() == '}') {
    ++pos_;
    open_.pop_back();
    return false;
  }
  if (!top.first) {
    const char c = take_char();
    if (c == '}') {
      open_.pop_back();
      return false;
    }
    if (c != ',') fail("expected ',' or '}'");
    skip_blanks();
  }
  top.first = false;
  expect('"');
  if (key) key->clear();
  const bool complete = scan_string(key, max_key);
  if (whole) *whole = complete;
  skip_blanks();
  expect(':');
  return true;
}

bool JsonStream::next_key(std::string& key, uint64_t max_key) { return next_member(&key, max_key); }

bool JsonStream::next_element() {
  Open& top = open_.back();
  skip_blanks();
  if (top.first) {
    top.first = false;
    if (peek_char() != ']') return true;
    ++pos_;
    open_.pop_back();
    return false;
  }
  const char c = take_char();
  if (c == ']') {
    open_.pop_back();
    return false;
  }
  if (c != ',') fail("expected ',' or ']'");
  return true;
}

bool JsonStream::scan_string(std::string* out, uint64_t keep) {
  uint64_t length = 0;
  auto add = [&](uint32_t code) {
    const uint64_t size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (out && length + size <= keep) append_utf8(*out, code);
    length += size;
  };
  auto hex4 = [&] {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = take_char();
      v <<= 4;
      if (is_digit(c)) v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else fail("bad \\u escape");
    }
    return v;
  };
  for (;;) {
    const char c = take_char();
    if (c == '"') return length <= keep;
    if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
    if (c != '\\') {
      // Bytes are kept as they are: a multi-byte character passes one byte at a time.
      if (out && length < keep) out->push_back(c);
      ++length;
      continue;
    }
    switch (take_char()) {
      case '"': add('"'); break;
      case '\\': add('\\'); break;
      case '/': add('/'); break;
      case 'b': add('\b'); break;
      case 'f': add('\f'); break;
      case 'n': add('\n'); break;
      case 'r': add('\r'); break;
      case 't': add('\t'); break;
      case 'u': {
        // A second half on its own is kept as it is, as JSON readers commonly do; a first half
        // must have its second.
        uint32_t code = hex4();
        if (code >= 0xd800 && code <= 0xdbff) {
          if (take_char() != '\\' || take_char() != 'u') fail("unpaired surrogate in a \\u escape");
          const uint32_t low = hex4();
          if (low < 0xdc00 || low > 0xdfff) fail("unpaired surrogate in a \\u escape");
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        }
        add(code);
        break;
      }
      default: fail("bad escape in a string");
    }
  }
}

std::string JsonStream::take_string(uint64_t max) {
  std::string text;
  if (!scan_string(&text, max)) json_fail("a string is too long to read");
  return text;
}

void JsonStream::scan_number(std::string* out) {
  size_t length = 0;
  auto take = [&] {
    const char c = take_char();
    if (++length > kMaxNumberText) fail("number too long");
    if (out) out->push_back(c);
  };
  auto digits = [&] {
    if (!is_digit(peek_char())) fail("expected a digit");
    while (is_digit(peek_char())) take();
  };
  if (peek_char() == '-') take();
  if (peek_char() == '0') {
    take();
  } else {
    digits();
  }
  if (peek_char() == '.') {
    take();
    digits();
  }
  if (peek_char() == 'e' || peek_char() == 'E') {
    take();
    if (peek_char() == '+' || peek_char() == '-') take();
    digits();
  }
}

void JsonStream::scan_literal(const char* word) {
  for (const char* p = word; *p; ++p)
    if (take_char() != *p) fail("expected a value");
}

Json::Value JsonStream::number_value(const std::string& text) const {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // Integers are kept exact when they fit 64 bits, as a JSON reader of this library keeps them.
  if (text.find_first_of(".eE") == std::string::npos) {
    if (text[0] == '-') {
      int64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) return Json::Value(Json::Int64(v));
    } else {
      uint64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) {
        if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Json::Value(Json::Int64(v));
        return Json::Value(Json::UInt64(v));
      }
    }
  }
  double d = 0;
  const auto r = std::from_chars(first, last, d);
  if (r.ec == std::errc::result_out_of_range) {
    d = text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc()) {
    fail("bad number");
  }
  return Json::Value(d);
}

std::string JsonStream::read_string(JsonBudget& budget) {
  skip_blanks();
  expect('"');
  std::string text = take_string(budget.left());
  budget.charge(kTextCost + text.size());
  return text;
}

Json::Value JsonStream::read_value(JsonBudget& budget) {
  const size_t base = open_.size();
  Json::Value root;
  // The containers being filled; their values stay in place as members are added.
  std::vector<Json::Value*> filling;
  Json::Value* target = &root;
  std::string key;
  for (;;) {
    budget.charge(kValueCost);
    switch (peek()) {
      case Kind::Object:
        begin_object();
        *target = Json::Value(Json::objectValue);
        filling.push_back(target);
        break;
      case Kind::Array:
        begin_array();
        *target = Json::Value(Json::arrayValue);
        filling.push_back(target);
        break;
      case Kind::String:
        *target = Json::Value(read_string(budget));
        break;
      case Kind::Number: {
        std::string text;
        scan_number(&text);
        *target = number_value(text);
        break;
      }
      case Kind::Boolean:
        if (peek_char() == 't') {
          scan_literal("true");
          *target = Json::Value(true);
        } else {
          scan_literal("false");
          *target = Json::Value(false);
        }
        break;
      case Kind::Null:
        scan_literal("null");
        *target = Json::Value(Json::nullValue);
        break;
    }
    // Where the next value goes: the next slot of the innermost container still open.
    target = nullptr;
    while (!target && open_.size() > base) {
      Json::Value* container = filling.back();
      if (open_.back().object) {
        bool whole = false;
        if (next_member(&key, budget.left(), &whole)) {
          if (!whole) json_fail("a key is too long to read");
          if (container->find(key.data(), key.data() + key.size())) fail(fmt::format("duplicate key '{}'", key));
          budget.charge(kTextCost + key.size());
          target = &(*container)[key];
          continue;
        }
      } else if (next_element()) {
        target = &container->append(Json::Value());
        continue;
      }
      filling.pop_back();
    }
    if (!target) return root;
  }
}

void JsonStream::skip_value() {
  const size_t base = open_.size();
  do {
    switch (peek()) {
      case Kind::Object: begin_object(); break;
      case Kind::Array: begin_array(); break;
      case Kind::String:
        ++pos_;
        scan_string(nullptr, 0);
        break;
      case Kind::Number: scan_number(nullptr); break;
      case Kind::Boolean: scan_literal(peek_char() == 't' ? "true" : "false"); break;
      case Kind::Null: scan_literal("null"); break;
    }
    while (open_.size() > base) {
      if (open_.back().object ? next_member(nullptr, 0) : next_element()) break;
    }
  } while (open_.size() > base);
}

void JsonStream::finish() {
  skip_blanks();
  if (peek_char() >= 0) fail("unexpected text after the document");
}

}  // namespace bncore
