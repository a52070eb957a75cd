/*
 * Writes a view's symbols, data variables and relocations into run tables and reads them back,
 * each writer and reader keeping one field order. RunWriter gathers RecordWriter bytes into rows
 * and stores addresses as differences; RunReader adds them back, and read_runs walks the rows in
 * seq order and names the record of any failure. Name spaces go to their own table through
 * NameSpaceWriter as symbols first use them, so reading loads them all before any symbol. Data
 * variables refer to type records through `types` by id.
 */
#include "database/symbol_runs.h"

#include <fmt/format.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "database/record_bytes.h"
#include "symbols/symbol.h"

namespace bncore {

namespace {

// Flags of a symbol record.
constexpr uint8_t kUser = 1;
constexpr uint8_t kOwnShortName = 2;
constexpr uint8_t kOwnFullName = 4;
// A flags byte with any other bit makes the reader refuse the record.
constexpr uint8_t kSymbolFlags = kUser | kOwnShortName | kOwnFullName;
// Flags of a data-variable record.
constexpr uint8_t kPartialConfidence = 2;
constexpr uint8_t kVariableFlags = kUser | kPartialConfidence;

// Records appended to a run, stored as a row of `table` whenever the run has grown to kRunBytes.
class RunWriter {
public:
  RunWriter(SqliteConnection& db, const char* table)
      : insert_(db.prepare(fmt::format("INSERT INTO {}(seq, records) VALUES (?1, ?2)", table).c_str())) {}

  RecordWriter& out() { return out_; }
  void address(uint64_t address) {
    // The difference wraps modulo 2^64 and is stored signed, so a lower address costs a small
    // negative number: 0x1000 after 0x1010 is stored as -16.
    out_.signed_number(static_cast<int64_t>(address - previous_));
    previous_ = address;
  }
  // After each record.
  void next() {
    // A run is stored once it reaches kRunBytes, so a row can pass that size by less than one
    // record.
    if (out_.bytes().size() >= kRunBytes) store();
  }
  void finish() {
    // An empty last run is skipped, so a view with no records writes no rows.
    if (!out_.bytes().empty()) store();
  }

private:
  void store() {
    // seq numbers rows 0, 1, 2 in write order, the order read_runs sorts by. previous_ goes back
    // to 0 so each run decodes on its own.
    insert_.bind(1, seq_++).bind_blob(2, out_.bytes().data(), out_.bytes().size()).run();
    out_.clear();
    previous_ = 0;
  }

  SqliteStatement insert_;
  RecordWriter out_;
  uint64_t previous_ = 0;
  int64_t seq_ = 0;
};

// The records of one run, read in order.
class RunReader {
public:
  explicit RunReader(std::span<const uint8_t> bytes) : in_(bytes) {}

  RecordReader& in() { return in_; }
  uint64_t address(const char* field) {
    // Adds modulo 2^64, undoing RunWriter::address: -16 after 0x1010 gives 0x1000.
    previous_ += static_cast<uint64_t>(in_.signed_number(field));
    return previous_;
  }

private:
  RecordReader in_;
  uint64_t previous_ = 0;
};

// Calls `decode(run)` for each record of the runs of `table`, in order; a failure names the
// record by its place in the run (the connection adds the run's row).
template <typename Decode>
void read_runs(SqliteConnection& db, const char* table, const char* what, Decode&& decode) {
  auto s = db.prepare(fmt::format("SELECT records FROM {} ORDER BY seq", table).c_str());
  while (s.step()) {
    // The span stays valid until the next step, which comes only after the whole run is decoded.
    RunReader run(s.bytes(0));
    // n counts records from 1 within the run, giving messages such as "symbol 3 of the run: ...";
    // the statement still holds its row, so the connection can add which row.
    for (size_t n = 1; run.in().left() > 0; ++n) {
      try {
        decode(run);
      } catch (const RecordError& e) {
        throw DatabaseError{fmt::format("{} {} of the run: {}", what, n, e.what)};
      }
    }
  }
}

// Name spaces by id, written as symbols first use them; 0 is the default name space.
class NameSpaceWriter {
public:
  explicit NameSpaceWriter(SqliteConnection& db) : insert_(db.prepare("INSERT INTO name_spaces(id, name) VALUES (?1, ?2)")) {}

  uint64_t id(const Name* name_space) {
    // Pointer equality is tried first; an equal name space at another address is still the default
    // and gets 0.
    if (name_space == &default_name_space() || *name_space == default_name_space()) return 0;
    // Ids follow first use, 1, 2, 3; the size is taken before the insertion, so the first name
    // space gets 1.
    auto [it, added] = ids_.try_emplace(name_space, ids_.size() + 1);
    if (added) {
      RecordWriter out;
      out.name(*name_space);
      // The name space's row is written only once, when it is first added.
      insert_.bind(1, static_cast<int64_t>(it->second)).bind_blob(2, out.bytes().data(), out.bytes().size()).run();
    }
    return it->second;
  }

private:
  SqliteStatement insert_;
  std::unordered_map<const Name*, uint64_t> ids_;  // name spaces are interned
};

// Interned, by id - 1.
std::vector<const Name*> read_name_spaces(SqliteConnection& db) {
  std::vector<const Name*> out;
  auto s = db.prepare("SELECT id, name FROM name_spaces ORDER BY id");
  while (s.step()) {
    const int64_t id = s.i64(0);
    // Ids must run 1, 2, 3 without gaps, so id n lands at index n - 1 and symbols can index
    // straight into the vector.
    if (id < 1 || static_cast<uint64_t>(id) != out.size() + 1)
      throw DatabaseError{fmt::format("name space {} is out of sequence (name space {} was expected)", id,
                                      out.size() + 1)};
    RecordReader in(s.bytes(1));
    try {
      const Name name = in.name("name space");
      in.expect_end();
      // An empty stored name reads as the default name space.
      out.push_back(intern_name_space(name.empty() ? default_name_space() : name));
    } catch (const RecordError& e) {
      throw DatabaseError{fmt::format("name space {}: {}", id, e.what)};
    }
  }
  return out;
}

void write_symbols(SqliteConnection& db, const SymbolTable& symbols) {
  NameSpaceWriter name_spaces(db);
  RunWriter run(db, "symbol_runs");
  symbols.for_each([&](const SymbolTable::Definition& d) {
    // The short and full names are written only when they differ from the raw name, and the flags
    // say which follow.
    const bool own_short = d.short_name != d.raw_name, own_full = d.full_name != d.raw_name;
    // Taken before the record starts; a first use writes the name space's row through its own
    // statement.
    const uint64_t name_space = name_spaces.id(d.name_space);
    RecordWriter& out = run.out();
    out.byte(static_cast<uint8_t>((d.user ? kUser : 0) | (own_short ? kOwnShortName : 0) |
                                  (own_full ? kOwnFullName : 0)));
    out.number(d.type);
    out.number(d.binding);
    run.address(d.address);
    out.text(d.raw_name);
    if (own_short) out.text(d.short_name);
    if (own_full) out.text(d.full_name);
    out.number(d.ordinal);
    out.number(name_space);
    run.next();
  });
  run.finish();
}

void read_symbols(SqliteConnection& db, SymbolTable& symbols) {
  const std::vector<const Name*> name_spaces = read_name_spaces(db);
  read_runs(db, "symbol_runs", "symbol", [&](RunReader& run) {
    RecordReader& in = run.in();
    const uint8_t flags = in.byte("symbol flags");
    if (flags & ~kSymbolFlags) throw RecordError{fmt::format("symbol flags {:#x} are not valid", flags)};
    SymbolTable::Definition d;
    d.user = (flags & kUser) != 0;
    d.type = in.choice("symbol type", LocalLabelSymbol);
    d.binding = in.choice("symbol binding", WeakBinding);
    d.address = run.address("symbol address");
    d.raw_name = in.text_view("raw name");
    d.short_name = (flags & kOwnShortName) ? in.text_view("short name") : d.raw_name;
    d.full_name = (flags & kOwnFullName) ? in.text_view("full name") : d.raw_name;
    d.ordinal = in.number("ordinal");
    // Read with the count of name spaces as its bound, so index name_space - 1 stays inside the
    // vector.
    const uint64_t name_space = in.number("name space", name_spaces.size());
    d.name_space = name_space == 0 ? &default_name_space() : name_spaces[name_space - 1];
    symbols.define(d);
  });
}

void write_data_variables(SqliteConnection& db, TypeRecordWriter& types, const DataVariables& variables) {
  RunWriter run(db, "data_variable_runs");
  // Every definition, also an auto one a user variable hides.
  variables.for_each_definition([&](uint64_t address, const BNType* type, uint8_t confidence, bool user) {
    if (!type) return;  // nothing a view holds
    const int64_t id = types.id_of(type, [&] { return fmt::format("data variable at {:#x}", address); });
    // Full confidence, 255, is left out of the record; any other value adds a byte after the type
    // id.
    const bool partial = confidence != 255;
    RecordWriter& out = run.out();
    out.byte(static_cast<uint8_t>((user ? kUser : 0) | (partial ? kPartialConfidence : 0)));
    run.address(address);
    out.number(static_cast<uint64_t>(id));
    if (partial) out.byte(confidence);
    run.next();
  });
  run.finish();
}

void read_data_variables(SqliteConnection& db, const TypeRecordReader& types, DataVariables& variables) {
  read_runs(db, "data_variable_runs", "data variable", [&](RunReader& run) {
    RecordReader& in = run.in();
    const uint8_t flags = in.byte("data variable flags");
    if (flags & ~kVariableFlags) throw RecordError{fmt::format("data variable flags {:#x} are not valid", flags)};
    const uint64_t address = run.address("data variable address");
    Rc<BNType> type = types.record(in.number("data variable type"));
    // Without the flag the confidence is the full 255 that writing left out.
    const uint8_t confidence = (flags & kPartialConfidence) ? in.byte("confidence") : 255;
    variables.define(address, std::move(type), confidence, (flags & kUser) != 0);
  });
}

void write_relocations(SqliteConnection& db, const RelocationTable& relocations) {
  RunWriter run(db, "relocation_runs");
  relocations.for_each([&](const RelocationTable::Entry& r) {
    RecordWriter& out = run.out();
    run.address(r.address);
    out.number(r.size);
    out.number(r.type);
    out.text(r.symbol_name);
    out.number(r.target);
    // The addend is signed and may be negative.
    out.signed_number(r.addend);
    run.next();
  });
  run.finish();
}

void read_relocations(SqliteConnection& db, RelocationTable& relocations) {
  read_runs(db, "relocation_runs", "relocation", [&](RunReader& run) {
    RecordReader& in = run.in();
    RelocationRecord r;
    r.address = run.address("relocation address");
    r.size = in.number("relocation size");
    // Bounded by UINT32_MAX before narrowing to uint32_t.
    r.type = static_cast<uint32_t>(in.number("relocation type", UINT32_MAX));
    r.symbol_name = in.text_view("relocation symbol");
    r.target = in.number("relocation target");
    r.addend = in.signed_number("relocation addend");
    relocations.add(r);
  });
}

}  // namespace

void write_symbol_runs(SqliteConnection& db, TypeRecordWriter& types, const ViewSymbols& symbols) {
  // Writing symbols also fills name_spaces as they are met.
  write_symbols(db, symbols.symbols);
  write_data_variables(db, types, symbols.data_variables);
  write_relocations(db, symbols.relocations);
}

void read_symbol_runs(SqliteConnection& db, const TypeRecordReader& types, ViewSymbols& symbols) {
  // read_symbols loads name_spaces itself before the symbol runs.
  read_symbols(db, symbols.symbols);
  read_data_variables(db, types, symbols.data_variables);
  read_relocations(db, symbols.relocations);
}

}  // namespace bncore
