#pragma once
// The logger every command-line program writes to. Without the host's user interface it writes
// the message text to standard error.
#include "binaryninja/logger.hpp"

namespace tools {

inline binaryninja::core::Logger& log() { return binaryninja::core::Logger::instance("zuvo-analysis-plugin"); }

}  // namespace tools
