/*
 * Defines the ELF type builder's destructor out of line; it adds nothing else.
 */
#include "analysis/elf/type_builder.h"

namespace analysis_plugin::elf {

TypeBuilder::~TypeBuilder() = default;

}  // namespace analysis_plugin::elf
