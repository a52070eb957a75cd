#pragma once
// Brings the JNI type library into the view, gives the load hook its prototype and merges
// "JNIEnv* env" / "jobject thiz" into the first two parameters of tagged native methods.
#include "binaryninjaapi.h"
#include "analysis/elf/analyzer_base.h"

namespace analysis_plugin::elf::analyzers {

class AndroidJNI : public AnalyzerBase {
public:
  using AnalyzerBase::AnalyzerBase;
  ~AndroidJNI() override;
  void run() override;
};

// Whether a parameter type held at full confidence may still be replaced: not when it is (a
// chain of confident pointers to) JNIEnv, jclass or jobject.
bool should_change(const BinaryNinja::Ref<BinaryNinja::Type>& type);

}  // namespace analysis_plugin::elf::analyzers
