#pragma once
// Type-library files for the reading tests: a small valid library as written by the core, and
// ways to add junk to its document.
#include <cstddef>
#include <string>

namespace untrusted_test {

// The document of a small finalised library "JNI" for linux-aarch64 with the named types "jint"
// and "jobject" and the named object "JNI_OnLoad", as the core writes it (compact JSON).
std::string small_library_text();

// `document` with `member` ("key":value) added as the first member of the object that starts
// right after the first occurrence of `after` (use "" for the document's own object).
std::string with_member(const std::string& document, const std::string& after, const std::string& member);

// A JSON array of `count` numbers 1: about 2 bytes of text each.
std::string number_array(size_t count);

}  // namespace untrusted_test
