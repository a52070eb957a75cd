#pragma once
// The common base of every parsed file. Handles of parsed files are owned by their users and
// destroyed through this virtual destructor.
#include <cstdint>

namespace ZUVO {

class Binary {
public:
  enum class FORMATS : uint32_t { UNKNOWN = 0, ELF = 1, PE = 2, MACHO = 3, COFF = 4 };

  Binary() = default;
  Binary(const Binary&) = delete;
  Binary& operator=(const Binary&) = delete;
  virtual ~Binary() = default;

  virtual FORMATS format() const = 0;
  // The address the file prefers to be loaded at.
  virtual uint64_t imagebase() const = 0;
};

}  // namespace ZUVO
