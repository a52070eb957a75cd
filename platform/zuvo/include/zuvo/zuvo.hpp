#pragma once
// Everything the format library offers.
#include "zuvo/result.hpp"
#include "zuvo/stream.hpp"
#include "zuvo/binary.hpp"
#include "zuvo/elf.hpp"
#include "zuvo/pe.hpp"
#include "zuvo/macho.hpp"
#include "zuvo/coff.hpp"
#include "zuvo/dsc.hpp"
#include "zuvo/dwarf/editor.hpp"
#include "zuvo/dwarf/version.hpp"
