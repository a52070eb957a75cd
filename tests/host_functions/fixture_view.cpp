#include "fixture_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fntest {

using namespace BinaryNinja;

const std::vector<FixtureTarget>& fixture_targets() {
  static const std::vector<FixtureTarget> targets = {
      {"x86_64", "linux-x86_64", IsaFamily::X86},
      {"aarch64", "linux-aarch64", IsaFamily::AArch64},
      {"armv7", "linux-armv7", IsaFamily::Arm},
      {"thumb2", "linux-thumb2", IsaFamily::Arm},
  };
  return targets;
}

std::string fixture_path(const std::string& name) { return std::string(ZB_FIXTURE_DIR) + "/functions/" + name; }

Ref<BinaryView> raw_view(const std::vector<uint8_t>& bytes, const std::string& platform) {
  Ref<FileMetadata> file = new FileMetadata();
  BNBinaryView* handle = BNCreateRawViewFromData(file->GetObject(), bytes.data(), bytes.size());
  if (!handle) return nullptr;
  Ref<BinaryView> view = new BinaryView(handle);
  // The file would hold the view until closed; the test's reference is enough.
  file->Close();
  if (BNPlatform* p = BNGetPlatformByName(platform.c_str())) {
    BNSetDefaultPlatform(handle, p);
    BNSetDefaultArchitecture(handle, BNGetPlatformArchitecture(p));
  }
  return view;
}

FixtureView open_fixture(const FixtureTarget& target) {
  FixtureView out;
  out.path = fixture_path("shapes_" + target.name + ".so");
  const auto text_address = section_address(out.path, ".text");
  std::ifstream in(fixture_path("shapes_" + target.name + ".text"), std::ios::binary);
  std::vector<uint8_t> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text_address || text.empty()) {
    ADD_FAILURE() << "fixture " << out.path << " is missing its .text";
    return out;
  }
  // Zeros up to the section, so that every address is the file's own.
  std::vector<uint8_t> bytes(*text_address, 0);
  bytes.insert(bytes.end(), text.begin(), text.end());
  out.view = raw_view(bytes, target.platform);
  out.platform = Platform::GetByName(target.platform);
  out.functions = objdump_functions(out.path);
  EXPECT_FALSE(out.functions.empty()) << "llvm-objdump listed no function in " << out.path;
  return out;
}

}  // namespace fntest
