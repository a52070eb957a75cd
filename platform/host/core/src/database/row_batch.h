#pragma once
// Rows of one table inserted through a statement that carries many of them: a step costs SQLite
// nearly as much for one row as for sixty-four, and a view can have hundreds of thousands of
// symbols and data variables to write. The rows wait in the batch as plain values and are bound
// when their statement runs.
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "database/sqlite.h"

namespace bncore {

template <typename Row>
class RowBatch {
public:
  // Binds the values of `row` to parameters first, first + 1, ... of `statement`.
  using Bind = std::function<void(SqliteStatement& statement, int first, const Row& row)>;

  // `insert` is the statement up to its values ("INSERT INTO t(a, b) VALUES"), `columns` the
  // number of values of a row.
  RowBatch(SqliteConnection& db, std::string insert, int columns, Bind bind)
      : db_(db), insert_(std::move(insert)), columns_(columns), bind_(std::move(bind)),
        full_(db.prepare(sql(kRows).c_str())) {}
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

  void add(const Row& row) {
    waiting_[count_++] = row;
    if (count_ == kRows) insert(full_);
  }
  // Inserts the rows still waiting (a batch dropped without it, say after a failure, writes
  // nothing more).
  void finish() {
    if (count_ == 0) return;
    SqliteStatement rest = db_.prepare(sql(count_).c_str());
    insert(rest);
  }

private:
  static constexpr int kRows = 64;

  std::string sql(int rows) const {
    std::string row = "(";
    for (int c = 0; c < columns_; ++c) row += c ? ", ?" : "?";
    row += ")";
    std::string out = insert_;
    for (int r = 0; r < rows; ++r) out += (r ? ", " : " ") + row;
    return out;
  }

  void insert(SqliteStatement& statement) {
    for (int r = 0; r < count_; ++r) bind_(statement, r * columns_ + 1, waiting_[static_cast<size_t>(r)]);
    count_ = 0;
    statement.run();
  }

  SqliteConnection& db_;
  std::string insert_;
  int columns_;
  Bind bind_;
  SqliteStatement full_;
  std::array<Row, kRows> waiting_{};
  int count_ = 0;
};

}  // namespace bncore
