#pragma once
// The symbols, data variables and relocations of a view in a database. A view can hold hundreds of
// thousands of each, and a row costs SQLite far more than the few bytes a record takes, so each is
// a record of bytes (database/record_bytes.h) and records are stored in runs, one row per run of
// about kRunBytes bytes, in the order the view lists them. Addresses are kept as the difference
// from the record before in the run (the first from zero): listed in address order, most take a
// byte or two.
//
// symbol_runs         flags (kUser, kOwnShortName, kOwnFullName), type, binding, address, raw
//                     name, then the short name and the full name where their flags say so
//                     (otherwise both are the raw name), the ordinal, and the name space's id in
//                     name_spaces (0 for the default name space)
// name_spaces         id (1, 2, ...), the name
// data_variable_runs  flags (kUser, kPartialConfidence), address, type record id, then the
//                     confidence where its flag says so (otherwise full)
// relocation_runs     address, size, type, symbol name (empty for none), target, addend
#include <cstddef>

#include "database/sqlite.h"
#include "database/type_records.h"
#include "symbols/view_symbols.h"

namespace bncore {

inline constexpr size_t kRunBytes = size_t{1} << 16;

void write_symbol_runs(SqliteConnection& db, TypeRecordWriter& types, const ViewSymbols& symbols);
// Defines what the runs hold in `symbols`; anything out of place fails with a message naming the
// record.
void read_symbol_runs(SqliteConnection& db, const TypeRecordReader& types, ViewSymbols& symbols);

}  // namespace bncore
