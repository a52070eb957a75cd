#pragma once
// The options text of a load: a JSON object.
#include <optional>
#include <string>

#include "loader/loaders.h"

namespace bncore {

// Null or blank text means no options. Returns nothing, with `error` set, when the text is not a
// JSON object.
std::optional<LoadOptions> parse_load_options(const char* text, std::string& error);

}  // namespace bncore
