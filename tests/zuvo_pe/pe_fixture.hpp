#pragma once
// The DLL fixtures and a test fixture that parses one of them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "readobj_tree.hpp"
#include "zuvo/pe.hpp"

namespace zbtest {

inline const std::string kPeDir = std::string(ZB_FIXTURE_DIR) + "/pe/";

inline std::vector<std::string> pe_fixtures() {
  std::vector<std::string> out;
  for (const char* arch : {"x86_64", "aarch64", "i686"}) {
    out.push_back(std::string("dep_") + arch + ".dll");
    out.push_back(std::string("library_") + arch + ".dll");
  }
  return out;
}

class PeFixture : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    path_ = kPeDir + GetParam();
    ASSERT_TRUE(std::filesystem::exists(path_)) << path_;
    bin_ = ZUVO::PE::Parser::parse(path_);
    ASSERT_TRUE(bin_) << path_;
  }
  zbtest::Node oracle(const std::string& args) const { return zbtest::readobj(LLVM_READOBJ, args, path_); }

  std::string path_;
  std::unique_ptr<ZUVO::PE::Binary> bin_;
};

inline std::string fixture_name(const ::testing::TestParamInfo<std::string>& param) {
  std::string n = param.param;
  for (char& c : n) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return n;
}

}  // namespace zbtest
