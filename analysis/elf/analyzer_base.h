#pragma once
// Base of the ELF passes: applies one relocation to the view and types the relocated slot by
// what its new value points at.
#include <cstdint>
#include <optional>

#include "analysis/analyzer_base.h"
#include "zuvo/elf.hpp"

namespace analysis_plugin::elf {

class TypeBuilder;

class AnalyzerBase : public analysis_plugin::AnalyzerBase {
public:
  AnalyzerBase(BinaryNinja::BinaryView* bv, ZUVO::ELF::Binary* bin, TypeBuilder* types);
  ~AnalyzerBase() override;

  // Types the slot of `relocation`, which now holds `value` (a view address), and its target.
  virtual void define_relocated_type(const ZUVO::ELF::Relocation& relocation, uint64_t value);

  // Writes the relocated value into the view and records the relocation there, so that the view
  // carries it (also once saved and opened again) and no later run applies it again: a slot
  // holding its addend would grow on every run. False only when the value cannot be computed.
  // The relocation's size must be at most 64 bits.
  bool apply_relocation(const ZUVO::ELF::Relocation& relocation);

protected:
  ZUVO::ELF::Binary& elf() const;
  // File address -> view address, and back (the file's and the view's image bases may differ).
  uint64_t view_address(uint64_t file_address) const;
  uint64_t file_address(uint64_t view_address) const;
  // Defines `type` at the slot unless a pointer is already there.
  void define_slot_type(uint64_t slot, const BinaryNinja::Ref<BinaryNinja::Type>& type);
  // Length of the printable C string (at least 4 characters) at `target`, or 0 when none.
  size_t c_string_length(const ZUVO::ELF::Segment& segment, uint64_t target) const;

private:
  // The types slots and strings receive, made on first use. Types are immutable values, so every
  // slot of a pass shares them instead of making hundreds of thousands of equal copies.
  struct SlotTypes {
    BinaryNinja::Ref<BinaryNinja::Type> void_ptr, function_ptr, character, const_char_ptr;
  };
  const SlotTypes& slot_types();
  std::optional<SlotTypes> slot_types_;
};

}  // namespace analysis_plugin::elf
