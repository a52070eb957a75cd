#pragma once
// Checked access to fields of an untrusted JSON document. Each accessor throws JsonReadError
// naming the field when it is missing or of the wrong kind or range; readers catch it at their
// entry point and turn it into an error value.
#include <json/json.h>

#include <cstdint>
#include <limits>
#include <string>

namespace bncore {

struct JsonReadError {
  std::string what;
};

[[noreturn]] void json_fail(const std::string& what);

const Json::Value& json_member(const Json::Value& object, const char* key);
const Json::Value& json_object(const Json::Value& object, const char* key);
const Json::Value& json_array(const Json::Value& object, const char* key);
std::string json_string(const Json::Value& object, const char* key);
bool json_bool(const Json::Value& object, const char* key);
uint64_t json_u64(const Json::Value& object, const char* key,
                  uint64_t max = std::numeric_limits<uint64_t>::max());
// The value of the field `key`, already looked up.
uint64_t json_as_u64(const Json::Value& value, const char* key,
                     uint64_t max = std::numeric_limits<uint64_t>::max());
int64_t json_i64(const Json::Value& object, const char* key);
// An unsigned field that must not exceed `max` (an enumeration's largest value).
template <typename E>
E json_enum(const Json::Value& object, const char* key, E max) {
  return static_cast<E>(json_u64(object, key, static_cast<uint64_t>(max)));
}
uint8_t json_confidence(const Json::Value& object, const char* key);

}  // namespace bncore
