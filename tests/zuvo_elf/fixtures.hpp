#pragma once
// The ELF files the tests read: fixtures built by clang/ld.lld, and the machine's own libraries.
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

namespace zuvo_elf_test {

inline std::string fixture(const std::string& name) {
  return zbtest::fixture_path("elf", name);
}

inline const std::vector<std::string>& fixture_names() {
  static const std::vector<std::string> names = {
      "android-aarch64.so",     "android-armv7.so",     "android-x86_64.so",
      "android-aarch64-aps2.so", "android-armv7-aps2.so", "android-x86_64-aps2.so",
      "android-aarch64-exe",    "android-note.so",      "linux-x86_64.so",
      "linux-aarch64.so",       "linux-i386.so",        "linux-armv7.so",
      "linux-x86_64-exe",       "linux-aarch64-pie",    "linux-x86_64-relr.so",
      "linux-x86_64.o",         "linux-x86_64-tls.o",   "linux-aarch64.o",
      "linux-i386.o",           "linux-armv7.o",        "linux-plain.so",
      "linux-aarch64-be.so",
  };
  return names;
}

inline std::vector<std::string> fixture_paths() {
  std::vector<std::string> paths;
  for (const auto& n : fixture_names()) paths.push_back(fixture(n));
  return paths;
}

// Shared libraries of the machine, when present.
inline std::vector<std::string> system_libraries() {
  std::vector<std::string> found;
  for (const char* name : {"libc.so.6", "libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libz.so.1"}) {
    const std::string path = std::string("/lib/x86_64-linux-gnu/") + name;
    if (std::filesystem::exists(path)) found.push_back(path);
  }
  return found;
}

// The fixtures and the machine's libraries.
inline std::vector<std::string> all_files() {
  auto files = fixture_paths();
  for (const auto& lib : system_libraries()) files.push_back(lib);
  return files;
}

}  // namespace zuvo_elf_test
