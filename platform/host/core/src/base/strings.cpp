#include "base/strings.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "binaryninjacore/base.h"

namespace bncore {

char* alloc_string(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char** alloc_string_list(const std::vector<std::string>& texts, size_t* count) {
  char** out = static_cast<char**>(std::calloc(texts.size() + 1, sizeof(char*)));
  if (!out) throw std::bad_alloc();
  for (size_t i = 0; i < texts.size(); ++i) out[i] = alloc_string(texts[i]);
  if (count) *count = texts.size();
  return out;
}

}  // namespace bncore

extern "C" {

char* BNAllocString(const char* text) { return bncore::alloc_string(bncore::from_c(text)); }

void BNFreeString(char* text) { std::free(text); }

void BNFreeStringList(char** texts, size_t count) {
  if (!texts) return;
  for (size_t i = 0; i < count; ++i) std::free(texts[i]);
  std::free(texts);
}

}
