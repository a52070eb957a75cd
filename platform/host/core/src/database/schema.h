#pragma once
// The tables of a database file. Integers that are addresses or other unsigned 64-bit values are
// stored with their bits unchanged; names and type libraries are JSON texts in the same
// serialisation as type-library files, types are records of bytes (database/type_record_codec.h).
//
// Each distinct type is one row of type_records, and the type columns elsewhere hold its id: a view
// typically gives thousands of variables a handful of types. Symbols, data variables and
// relocations, of which a view can hold hundreds of thousands, are runs of records of bytes
// (database/symbol_runs.h), many to a row: a row costs SQLite far more than the bytes of a record.
// Earlier schemas are still read: version 1 kept the type's JSON text in each of those columns;
// version 2 kept type records and type names as JSON texts; version 3 kept a row per symbol, data
// variable and relocation.
namespace bncore {

inline constexpr const char* kDatabaseFormat = "zb-database";
inline constexpr int kDatabaseSchemaVersion = 4;
inline constexpr int kOldestDatabaseSchemaVersion = 1;

inline constexpr const char* kDatabaseSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE original_file(id INTEGER PRIMARY KEY CHECK (id = 1), path TEXT NOT NULL, contents BLOB NOT NULL);
CREATE TABLE view(id INTEGER PRIMARY KEY CHECK (id = 1), view_type TEXT NOT NULL, image_base INTEGER NOT NULL,
  entry_point INTEGER NOT NULL, address_size INTEGER NOT NULL, big_endian INTEGER NOT NULL, architecture TEXT,
  platform TEXT);
CREATE TABLE segments(seq INTEGER PRIMARY KEY, start INTEGER NOT NULL, length INTEGER NOT NULL,
  data_offset INTEGER NOT NULL, data_length INTEGER NOT NULL, flags INTEGER NOT NULL);
CREATE TABLE sections(seq INTEGER PRIMARY KEY, name TEXT NOT NULL, start INTEGER NOT NULL, length INTEGER NOT NULL,
  flags INTEGER NOT NULL);
CREATE TABLE written_bytes(address INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE type_records(id INTEGER PRIMARY KEY, type BLOB NOT NULL);
CREATE TABLE types(id TEXT PRIMARY KEY, name BLOB NOT NULL, type INTEGER NOT NULL, is_auto INTEGER NOT NULL);
CREATE TABLE name_spaces(id INTEGER PRIMARY KEY, name BLOB NOT NULL);
CREATE TABLE symbol_runs(seq INTEGER PRIMARY KEY, records BLOB NOT NULL);
CREATE TABLE data_variable_runs(seq INTEGER PRIMARY KEY, records BLOB NOT NULL);
CREATE TABLE blocked_data_variables(address INTEGER PRIMARY KEY);
CREATE TABLE comments(address INTEGER PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE tag_types(seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, icon TEXT NOT NULL,
  visible INTEGER NOT NULL, registered INTEGER NOT NULL);
CREATE TABLE tags(id TEXT PRIMARY KEY, type_id TEXT NOT NULL, data TEXT NOT NULL);
CREATE TABLE data_tags(seq INTEGER PRIMARY KEY, address INTEGER NOT NULL, tag_id TEXT NOT NULL, user INTEGER NOT NULL);
CREATE TABLE functions(seq INTEGER PRIMARY KEY, start INTEGER NOT NULL, platform TEXT, architecture TEXT,
  user INTEGER NOT NULL, comment TEXT NOT NULL, user_type INTEGER, auto_type INTEGER);
CREATE TABLE function_comments(function INTEGER NOT NULL, address INTEGER NOT NULL, text TEXT NOT NULL);
CREATE TABLE function_tags(seq INTEGER PRIMARY KEY, function INTEGER NOT NULL, tag_id TEXT NOT NULL,
  user INTEGER NOT NULL, at_address INTEGER NOT NULL, architecture TEXT, address INTEGER NOT NULL);
CREATE TABLE stack_variables(function INTEGER NOT NULL, user INTEGER NOT NULL, offset INTEGER NOT NULL,
  name TEXT NOT NULL, type INTEGER, confidence INTEGER NOT NULL);
CREATE TABLE type_libraries(seq INTEGER PRIMARY KEY, document TEXT NOT NULL);
CREATE TABLE relocation_runs(seq INTEGER PRIMARY KEY, records BLOB NOT NULL);
)sql";

}  // namespace bncore
