#pragma once
// The plug-in's one named logger.
#include "binaryninja/logger.hpp"

namespace dwarf_plugin {

inline binaryninja::core::Logger& log() { return binaryninja::core::Logger::instance("zuvo-dwarf-plugin"); }

}  // namespace dwarf_plugin
