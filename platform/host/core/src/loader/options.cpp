#include "loader/options.h"

#include <json/json.h>

#include <cstring>
#include <memory>

namespace bncore {

std::optional<LoadOptions> parse_load_options(const char* text, std::string& error) {
  LoadOptions out;
  if (!text || std::strspn(text, " \t\r\n") == std::strlen(text)) return out;

  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const size_t len = std::strlen(text);
  if (!reader->parse(text, text + len, &root, &errors)) {
    // The reader's report spans lines ("* Line 1, Column 2\n  Missing '}'..."): one line here.
    std::string flat;
    for (char c : errors) {
      if (c == '\n') c = ' ';
      if (c == ' ' && (flat.empty() || flat.back() == ' ')) continue;
      flat += c;
    }
    while (!flat.empty() && flat.back() == ' ') flat.pop_back();
    error = "options are not valid JSON: " + flat;
    return std::nullopt;
  }
  if (!root.isObject()) {
    error = "options must be a JSON object";
    return std::nullopt;
  }
  for (const char* key : {"loader.arch", "loader.architecture"}) {
    const Json::Value& v = root[key];
    if (v.isString()) out.architecture = v.asString();
  }
  return out;
}

}  // namespace bncore
