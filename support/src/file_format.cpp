#include "binaryninja/file_format.hpp"

#include "zuvo/zuvo.hpp"

namespace binaryninja {

int get_file_format(BinaryNinja::BinaryView& view) {
  const std::string path = view.GetFile()->GetOriginalFilename();
  // The order settles files that more than one signature matches.
  if (ZUVO::MachO::is_macho(path)) return 3;
  if (ZUVO::PE::is_pe(path)) return 2;
  if (ZUVO::ELF::is_elf(path)) return 1;
  if (ZUVO::COFF::is_coff(path)) return 4;
  bool shared_cache = false;
  {
    auto stream = ZUVO::FileStream::from_file(path);
    if (!stream) return 0;
    shared_cache = ZUVO::dsc::is_shared_cache(*stream);
  }  // the stream, and with it the file, is closed here
  return shared_cache ? 5 : 0;
}

}  // namespace binaryninja
