#include "serialize/json_fields.h"

#include <fmt/format.h>

namespace bncore {

void json_fail(const std::string& what) { throw JsonReadError{what}; }

const Json::Value& json_member(const Json::Value& object, const char* key) {
  if (!object.isObject()) json_fail(fmt::format("expected an object holding '{}'", key));
  const Json::Value* v = object.find(key, key + std::char_traits<char>::length(key));
  if (!v) json_fail(fmt::format("missing field '{}'", key));
  return *v;
}

const Json::Value& json_object(const Json::Value& object, const char* key) {
  const Json::Value& v = json_member(object, key);
  if (!v.isObject()) json_fail(fmt::format("field '{}' is not an object", key));
  return v;
}

const Json::Value& json_array(const Json::Value& object, const char* key) {
  const Json::Value& v = json_member(object, key);
  if (!v.isArray()) json_fail(fmt::format("field '{}' is not an array", key));
  return v;
}

std::string json_string(const Json::Value& object, const char* key) {
  const Json::Value& v = json_member(object, key);
  if (!v.isString()) json_fail(fmt::format("field '{}' is not a string", key));
  return v.asString();
}

bool json_bool(const Json::Value& object, const char* key) {
  const Json::Value& v = json_member(object, key);
  if (!v.isBool()) json_fail(fmt::format("field '{}' is not a boolean", key));
  return v.asBool();
}

uint64_t json_u64(const Json::Value& object, const char* key, uint64_t max) {
  return json_as_u64(json_member(object, key), key, max);
}

uint64_t json_as_u64(const Json::Value& v, const char* key, uint64_t max) {
  if (!v.isIntegral() || (v.isInt64() && v.asInt64() < 0) || !v.isUInt64())
    json_fail(fmt::format("field '{}' is not an unsigned integer", key));
  const uint64_t x = v.asUInt64();
  if (x > max) json_fail(fmt::format("field '{}' is out of range ({} > {})", key, x, max));
  return x;
}

int64_t json_i64(const Json::Value& object, const char* key) {
  const Json::Value& v = json_member(object, key);
  if (!v.isIntegral() || !v.isInt64()) json_fail(fmt::format("field '{}' is not a signed integer", key));
  return v.asInt64();
}

uint8_t json_confidence(const Json::Value& object, const char* key) {
  return static_cast<uint8_t>(json_u64(object, key, 255));
}

}  // namespace bncore
