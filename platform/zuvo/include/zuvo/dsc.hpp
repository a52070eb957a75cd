#pragma once
// Recognition of dyld shared caches (the combined system-library images of Apple platforms).
#include <string>

#include "zuvo/binary.hpp"
#include "zuvo/stream.hpp"

namespace ZUVO::dsc {

// True when the stream starts with a shared-cache header: the magic "dyld_v1", blank padding and
// a known architecture name in a 16-byte NUL-terminated field. Reads only through peek_in and
// leaves the stream's position as it was.
bool is_shared_cache(BinaryStream& stream);

// The architecture named by the header ("arm64e", "x86_64", ...); empty when not a shared cache.
std::string architecture(BinaryStream& stream);

}  // namespace ZUVO::dsc
