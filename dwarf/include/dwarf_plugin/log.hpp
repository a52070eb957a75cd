#pragma once
// The plug-in's one named logger.
#include "binaryninja/logger.hpp"

namespace dwarf_plugin {

// Looked up once: the registry keeps every logger until the process ends.
inline binaryninja::core::Logger& log() {
  static binaryninja::core::Logger& logger = binaryninja::core::Logger::instance("zuvo-dwarf-plugin");
  return logger;
}

}  // namespace dwarf_plugin
