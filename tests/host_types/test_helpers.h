#pragma once
// Small constructors shared by the type tests.
#include <string>
#include <vector>

#include "binaryninjaapi.h"

namespace host_types_test {

using namespace BinaryNinja;

inline Ref<Type> i32() { return Type::IntegerType(4, true); }
inline Ref<Type> u32() { return Type::IntegerType(4, Confidence<bool>(false, 255), "uint32_t"); }
inline Ref<Type> u16() { return Type::IntegerType(2, Confidence<bool>(false, 255), "uint16_t"); }
inline Ref<Type> chr() { return Type::IntegerType(1, true); }

inline Ref<Type> ptr(const Ref<Type>& target, bool cnst = false) {
  return Type::PointerType(size_t{8}, Confidence<Ref<Type>>(target, 255), Confidence<bool>(cnst, 255));
}

inline Ref<Type> function(const Ref<Type>& ret, const std::vector<FunctionParameter>& params, bool varargs = false,
                          const Ref<CallingConvention>& cc = nullptr) {
  return Type::FunctionType(Confidence<Ref<Type>>(ret, 255), Confidence<Ref<CallingConvention>>(cc, cc ? 255 : 0),
                            params, Confidence<bool>(varargs, 255));
}

inline Ref<Type> named_ref(BNNamedTypeReferenceClass cls, const QualifiedName& name, const std::string& id = "") {
  NamedTypeReferenceBuilder b(cls, id, name);
  Ref<NamedTypeReference> ref = b.Finalize();
  return Type::NamedType(ref, 0, 1);
}

inline Ref<Type> enum_type(const Ref<Enumeration>& e, size_t width, bool is_signed) {
  return Type::EnumerationType(nullptr, e, width, Confidence<bool>(is_signed, 255));
}

// A raw view over a few bytes: enough to hold types. The file holds its view until closed, so the
// file is closed when the test is done with the view.
class TestView {
public:
  TestView() : file_(new FileMetadata()) {
    static const uint8_t bytes[16] = {};
    view_ = new BinaryView(BNCreateRawViewFromData(file_->GetObject(), bytes, sizeof bytes));
  }
  TestView(const TestView&) = delete;
  TestView& operator=(const TestView&) = delete;
  ~TestView() { file_->Close(); }
  BinaryView* operator->() const { return view_.GetPtr(); }
  const Ref<BinaryView>& get() const { return view_; }

private:
  Ref<FileMetadata> file_;
  Ref<BinaryView> view_;
};

}  // namespace host_types_test
