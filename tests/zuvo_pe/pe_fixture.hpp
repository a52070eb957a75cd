#pragma once
// The DLL fixtures and a test fixture that parses one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "readobj_tree.h"
#include "zuvo/pe.hpp"

namespace zbtest {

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
    path_ = fixture_path("pe", GetParam());
    ASSERT_TRUE(std::filesystem::exists(path_)) << path_;
    bin_ = ZUVO::PE::Parser::parse(path_);
    ASSERT_TRUE(bin_) << path_;
  }
  zbtest::Node oracle(const std::string& args) const { return zbtest::readobj(LLVM_READOBJ, args, path_); }

  std::string path_;
  std::unique_ptr<ZUVO::PE::Binary> bin_;
};

}  // namespace zbtest
