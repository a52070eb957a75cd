#pragma once
// What llvm-readobj reports about a fixture: the expectations of the database tests.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools_test {

// Start addresses of the exception table's entries of a PE file ("Function: 0x...").
std::vector<uint64_t> runtime_function_starts(const std::string& path);

// Image base plus the virtual address of the PE section `name`.
uint64_t pe_section_address(const std::string& path, const std::string& name);

// Slot address to addend of every R_AARCH64_RELATIVE relocation of an ELF file.
std::map<uint64_t, uint64_t> relative_relocations(const std::string& path);

}  // namespace tools_test
