// jni-typelib-builder: parses jni.h with the core's C type parser for linux-aarch64 and writes
// its functions and types as the type library "JNI" that the Android JNI pass loads.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "binaryninjaapi.h"
#include "core_session.h"
#include "tool_log.h"

namespace {

constexpr const char* PLATFORM_NAME = "linux-aarch64";

using TypeMap = std::map<BinaryNinja::QualifiedName, BinaryNinja::Ref<BinaryNinja::Type>>;

// A path that exists and is a regular file once links are followed; any file-system error
// (access denied included) counts as missing.
bool is_existing_file(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && !error;
}

std::string absolute_text(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

void add_functions(BinaryNinja::TypeLibrary& library, const TypeMap& functions) {
  tools::log().info("Adding Functions (#{})", functions.size());
  for (const auto& [name, type] : functions) {
    tools::log().info("[FUNC] {}: {}", name.GetString(), type->GetString());
    library.AddNamedObject(name, type);
  }
}

void add_types(BinaryNinja::TypeLibrary& library, const TypeMap& types) {
  tools::log().info("Adding Types (#{})", types.size());
  for (const auto& [name, type] : types) {
    tools::log().info("[TYPE] {}: {}", name.GetString(), type->GetString());
    library.AddNamedType(name, type);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    tools::log().error("Usage: {} <path>/jni.h <output>", argv[0]);
    tools::log().error(
        "-- Example: {} $ANDROID_HOME/ndk/29.0.13846066/toolchains/llvm/prebuilt/linux-x86_64/sysroot/usr/include/jni.h "
        "$HOME/android-jni.bntl",
        argv[0]);
    return 1;
  }
  const std::string header = argv[1];
  const std::string output = argv[2];
  if (!is_existing_file(header)) {
    tools::log().error("Missing file: {}", header);
    return 1;
  }

  tools::CoreSession core;
  BinaryNinja::Ref<BinaryNinja::Platform> platform = BinaryNinja::Platform::GetByName(PLATFORM_NAME);
  if (!platform) {
    tools::log().error("Missing platform: {}", PLATFORM_NAME);
    return 1;
  }
  BinaryNinja::Ref<BinaryNinja::Architecture> arch = platform->GetArchitecture();

  const char* include_env = std::getenv("BN_INCLUDE_DIR");
  const std::string include_dir = include_env ? include_env : "";
  tools::log().info("Include dir: {}", include_dir);

  TypeMap types;
  TypeMap variables;
  TypeMap functions;
  std::string errors;
  if (!platform->ParseTypesFromSourceFile(header, types, variables, functions, errors, {include_dir}, "")) {
    tools::log().error("JNI Parsing with errors: {}", errors);
    return 1;
  }

  BinaryNinja::Ref<BinaryNinja::TypeLibrary> library = new BinaryNinja::TypeLibrary(arch, "JNI");
  add_functions(*library, functions);
  add_types(*library, types);
  // The parse's variables have no place in the library.
  library->AddPlatform(platform);
  library->Finalize();
  if (!library->WriteToFile(output)) {
    tools::log().error("Can't write: {}", output);
    return 1;
  }
  tools::log().info("Typelib written to {}", absolute_text(output));
  return 0;
}
