#pragma once
// The base of every analysis pass: what a pass works on (the view, the parsed file, the type
// builder; none of them owned) and the helpers that place typed data in the view. An address that
// already holds a non-void data variable is left alone unless the caller asks for replacement.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "analysis/type_builder.h"
#include "binaryninjaapi.h"
#include "zuvo/binary.hpp"

namespace analysis_plugin {

class AnalyzerBase {
public:
  AnalyzerBase(BinaryNinja::BinaryView* bv, ZUVO::Binary* bin, TypeBuilder* types)
      : bv_(bv), bin_(bin), types_(types) {}
  AnalyzerBase(const AnalyzerBase&) = delete;
  AnalyzerBase& operator=(const AnalyzerBase&) = delete;

  // The pass's work; called once by its analyzer.
  virtual void run() = 0;
  virtual ~AnalyzerBase() = default;

  // The data variable at `addr` unless there is none or its type is void.
  std::optional<BinaryNinja::DataVariable> get_defined_var(uint64_t addr);

  // Defines `type` at `addr` (with a data symbol when `name` holds one). With `force`, the auto
  // variable there is removed first; an address still taken is left as it is.
  void define_type_at(uint64_t addr, const BinaryNinja::Ref<BinaryNinja::Type>& type,
                      std::optional<std::string> name, bool force);
  // Replaces an existing variable only when `replace_if` accepts it; never logs.
  void define_type_at(uint64_t addr, const BinaryNinja::Ref<BinaryNinja::Type>& type,
                      const std::function<bool(BinaryNinja::DataVariable&)>& replace_if,
                      std::optional<std::string> name);
  void define_struct_at(uint64_t addr, const BinaryNinja::Ref<BinaryNinja::Type>& type,
                        std::optional<std::string> name, bool force);
  // An array of `count` elements; nothing at all when `count` is 0.
  void define_array_at(uint64_t addr, const BinaryNinja::Ref<BinaryNinja::Type>& element, size_t count,
                       std::optional<std::string> name, bool force);
  // `size` bytes typed as uint8_t; nothing at all when `size` is 0.
  void define_blob(uint64_t addr, size_t size, std::optional<std::string> name, bool force);

protected:
  // How many of `count` elements of `width` bytes from `addr` lie before the view's end: a count
  // read from the file may claim far more than the view holds. 0 when `addr` is not before the end.
  uint64_t count_within_view(uint64_t addr, uint64_t width, uint64_t count) const;

  BinaryNinja::BinaryView* bv_;
  ZUVO::Binary* bin_;
  TypeBuilder* types_;

private:
  // Frees `addr` when forced; false (after the debug line) when it is still taken.
  bool claim(uint64_t addr, bool force);
  // Defines the variable, with its data symbol when named.
  void define(uint64_t addr, const BinaryNinja::Ref<BinaryNinja::Type>& type, const std::optional<std::string>& name);
};

}  // namespace analysis_plugin
