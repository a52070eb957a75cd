#pragma once
#include <string>

#include "binaryninjaapi.h"

namespace binaryninja {

// One line of text for a qualified name: empty, the single component as stored, or the
// components joined with the name's own join string (nothing escaped).
std::string to_string(const BinaryNinja::QualifiedName& name);

}  // namespace binaryninja
