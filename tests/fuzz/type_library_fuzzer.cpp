// libFuzzer target: the type-library reader on arbitrary bytes given as a .bntl file, then every
// name and type text of the library it built.
#include <cstddef>
#include <cstdint>

#include "binaryninjaapi.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace BinaryNinja;
  zbfuzz::quiet_host_log();
  const std::string path = zbfuzz::write_input(data, size, "input.bntl");
  Ref<TypeLibrary> library = TypeLibrary::LoadFromFile(path);
  if (!library) return 0;
  volatile uint64_t sink = library->GetName().size() + library->GetPlatformNames().size();
  if (auto arch = library->GetArchitecture()) sink = sink + arch->GetName().size();
  for (const auto& list : {library->GetNamedTypes(), library->GetNamedObjects()}) {
    for (const auto& entry : list) {
      sink = sink + entry.name.GetString().size();
      if (entry.type) sink = sink + entry.type->GetString().size();
      if (library->GetNamedType(entry.name)) sink = sink + 1;
    }
  }
  return 0;
}
