#pragma once
// The logger every part of the analysis writes to.
#include "binaryninja/logger.hpp"

namespace analysis_plugin {

inline constexpr const char* LOGGER_NAME = "zuvo-analysis-plugin";

inline binaryninja::core::Logger& log() { return binaryninja::core::Logger::instance(LOGGER_NAME); }

}  // namespace analysis_plugin
