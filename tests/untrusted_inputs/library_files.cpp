#include "library_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "binaryninjaapi.h"
#include "test_support.h"

namespace untrusted_test {

using namespace BinaryNinja;

std::string small_library_text() {
  Ref<Architecture> arch = Architecture::GetByName("aarch64");
  Ref<TypeLibrary> library = new TypeLibrary(arch, "JNI");
  library->AddNamedType(QualifiedName("jint"), Type::IntegerType(4, true));
  library->AddNamedType(QualifiedName("jobject"), Type::PointerType(arch, Type::VoidType()));
  Ref<CallingConvention> convention = Platform::GetByName("linux-aarch64")->GetDefaultCallingConvention();
  library->AddNamedObject(QualifiedName("JNI_OnLoad"),
                          Type::FunctionType(Confidence<Ref<Type>>(Type::IntegerType(4, true)),
                                             Confidence<Ref<CallingConvention>>(convention), {}));
  library->AddPlatform(Platform::GetByName("linux-aarch64"));
  library->Finalize();
  zbtest::TempDir dir;
  const std::string path = (dir / "small.bntl").string();
  if (!library->WriteToFile(path)) throw std::runtime_error("can't write the small library");
  return zbtest::read_file(path);
}

std::string with_member(const std::string& document, const std::string& after, const std::string& member) {
  const size_t at = document.find(after + "{");
  if (at == std::string::npos) throw std::runtime_error("no object after " + after);
  const size_t open = at + after.size() + 1;
  const bool empty = document[open] == '}';
  return document.substr(0, open) + member + (empty ? "" : ",") + document.substr(open);
}

std::string number_array(size_t count) {
  std::string text = "[";
  text.reserve(2 * count + 2);
  for (size_t i = 0; i < count; ++i) text += i ? ",1" : "1";
  return text + "]";
}

}  // namespace untrusted_test
