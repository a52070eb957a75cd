#pragma once
// The tables of a database file. Integers that are addresses or other unsigned 64-bit values are
// stored with their bits unchanged; names and type libraries are JSON texts in the same
// serialisation as type-library files, types are records of bytes (database/type_record_codec.h).
//
// Each distinct type is one row of type_records, and the type columns elsewhere hold its id: a view
// typically gives thousands of variables a handful of types. Earlier schemas are still read:
// version 1 kept the type's JSON text in each of those columns; version 2 kept type records and
// type names as JSON texts.
namespace bncore {

inline constexpr const char* kDatabaseFormat = "zb-database";
inline constexpr int kDatabaseSchemaVersion = 3;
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
CREATE TABLE symbols(seq INTEGER PRIMARY KEY, user INTEGER NOT NULL, type INTEGER NOT NULL, binding INTEGER NOT NULL,
  short_name TEXT NOT NULL, full_name TEXT NOT NULL, raw_name TEXT NOT NULL, address INTEGER NOT NULL,
  ordinal INTEGER NOT NULL, name_space TEXT NOT NULL);
CREATE TABLE data_variables(address INTEGER NOT NULL, user INTEGER NOT NULL, type INTEGER NOT NULL,
  confidence INTEGER NOT NULL, PRIMARY KEY (address, user)) WITHOUT ROWID;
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
CREATE TABLE relocations(seq INTEGER PRIMARY KEY, address INTEGER NOT NULL, size INTEGER NOT NULL,
  type INTEGER NOT NULL, symbol_name TEXT NOT NULL, target INTEGER NOT NULL, addend INTEGER NOT NULL);
)sql";

}  // namespace bncore
