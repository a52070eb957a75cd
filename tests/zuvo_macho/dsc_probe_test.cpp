// The dyld shared-cache probe on written headers, through memory and file streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "zuvo/dsc.hpp"

namespace {

using namespace ZUVO;

std::vector<uint8_t> header(const std::string& magic16, size_t total = 0x200) {
  std::vector<uint8_t> out(magic16.begin(), magic16.end());
  out.resize(std::max(total, out.size()), 0);
  return out;
}

TEST(SharedCacheProbe, RecognisesTheMagicAndArchitecture) {
  struct Case {
    std::string magic;
    const char* arch;  // empty: not a shared cache
  };
  const Case cases[] = {
      {std::string("dyld_v1   arm64\0", 16), "arm64"},
      {std::string("dyld_v1  arm64e\0", 16), "arm64e"},
      {std::string("dyld_v1  x86_64\0", 16), "x86_64"},
      {std::string("dyld_v1 x86_64h\0", 16), "x86_64h"},
      {std::string("dyld_v1 arm64_32", 16) + '\0', ""},  // no room for the terminator
      {std::string("dyld_v1    i386\0", 16), "i386"},
      {std::string("dyld_v1   mips\0\0", 16), ""},  // unknown architecture
      {std::string("dyld_v1arm64\0\0\0\0", 16), ""},  // no blank after the magic
      {std::string("dyld_v2   arm64\0", 16), ""},
      {std::string("dyld_v1   ARM64\0", 16), ""},
      {std::string("\x7f" "ELF\2\1\1\0\0\0\0\0\0\0\0\0", 16), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic);
    SpanStream s(header(c.magic));
    s.setpos(7);
    EXPECT_EQ(dsc::is_shared_cache(s), std::string(c.arch) != "");
    EXPECT_EQ(dsc::architecture(s), c.arch);
    EXPECT_EQ(s.pos(), 7u);  // the probe leaves the position alone
  }
}

TEST(SharedCacheProbe, ShortStreamsAreNotCaches) {
  const std::string magic("dyld_v1   arm64\0", 16);
  for (size_t n : {0, 1, 7, 15}) {
    SpanStream s(std::vector<uint8_t>(magic.begin(), magic.begin() + long(n)));
    EXPECT_FALSE(dsc::is_shared_cache(s)) << n;
  }
}

TEST(SharedCacheProbe, ReadsAFileThroughItsStream) {
  const auto path = std::filesystem::temp_directory_path() / "zb_dsc_probe_cache";
  {
    std::ofstream out(path, std::ios::binary);
    auto bytes = header(std::string("dyld_v1  arm64e\0", 16), 0x1000);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  auto stream = FileStream::from_file(path.string());
  ASSERT_TRUE(stream);
  EXPECT_TRUE(dsc::is_shared_cache(*stream));
  EXPECT_EQ(stream->pos(), 0u);
  std::filesystem::remove(path);
}

}  // namespace
