#pragma once
// The engine side of a table object: one connection to the table file, the order
// of an index, a filter, and a page of records around the current one. Pages are
// fetched by key (the current order's key fields and the row id), so reading,
// counting and finding never walk the whole table.
#include <QList>
#include <QString>
#include <QVariant>
#include <deque>
#include <optional>
#include <vector>

#include "platform/db/Filter.h"
#include "platform/db/Store.h"

namespace gardix::platform::db {

struct Row {
  qint64 rowid = 0;
  std::vector<QVariant> values;  // one per field, in field order
};

struct KeyPart {
  int field = 0;         // index into the fields
  bool nullable = false;  // integer fields may hold no value
  QString expr;          // the column as the index compares it
};

struct Order {
  int index = -1;  // position in the descriptor's index list; -1: row id order
  std::vector<KeyPart> keys;
};

// Called after each committed write when set; tests use it to act at the worst
// moment. Not part of what the library exports.
namespace test_hooks {
extern __attribute__((visibility("hidden"))) void (*afterWriteCommit)();
}  // namespace test_hooks

class TableCursor {
 public:
  explicit TableCursor(store::OpenedTable table);

  const CRTblDesc& Descriptor() const { return t_.desc; }
  const std::vector<store::Field>& Fields() const { return fields_; }
  QString Path() const { return t_.path; }

  // The index whose key fields are exactly these ";"-separated names (any letter
  // case); "" is the primary index. Raises DBIERR_NOSUCHINDEX.
  Order ResolveOrder(const QString& indexFieldNames) const;
  // Keeps the current record current.
  void SetOrder(Order order);
  // Moves to the first record that passes.
  void SetFilter(std::optional<FilterSql> filter);
  // Both at once, at the first record (for opening).
  void Start(Order order, std::optional<FilterSql> filter);

  void First();
  void Last();
  void Next();
  void Prior();
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  const Row* Current() const;
  int Count();
  // Exact match on the first values.size() key fields of the order.
  bool FindKey(const QList<QVariant>& values);
  // Re-reads from the current record's place (the next one if it is gone).
  void Refresh();

  // Writes; each leaves the written record (or the one after a deleted one) current.
  void Insert(const std::vector<QVariant>& values);
  // Fails with DBIERR_RECCHANGED unless the stored record still equals `original`.
  void Update(const Row& original, const std::vector<QVariant>& values);
  void Remove(const Row& original);

 private:
  struct Cond {
    QString sql;
    QList<QVariant> params;
  };

  std::vector<Row> Fetch(const Cond& cond, bool descending, int limit);
  std::vector<Row> FetchParts(const std::vector<Cond>& parts, bool descending, int limit);
  std::vector<Cond> AfterParts(const Row& boundary, bool inclusive) const;
  std::vector<Cond> BeforeParts(const Row& boundary) const;
  Cond EqualPrefix(const Row& boundary, std::size_t count) const;
  Row ReadRow(qint64 rowid);
  Row ToRow(const sql::Statement& st) const;
  void Locate(const Row& at, bool inclusive);
  void Append(std::vector<Row> rows);
  void Prepend(std::vector<Row> rows);
  void PrepareWrite();
  template <typename Fn>
  void Write(Fn&& fn);
  QVariant Stored(int field, const QVariant& value) const;
  QString MatchesOriginal(QList<QVariant>& params, const Row& original) const;

  store::OpenedTable t_;
  std::vector<store::Field> fields_;
  QString selectList_;
  Order order_;
  std::optional<FilterSql> filter_;
  std::deque<Row> buf_;
  std::size_t cur_ = 0;
  bool headKnown_ = true;  // no record before the buffer
  bool tailKnown_ = true;  // no record after the buffer
  bool bof_ = true;
  bool eof_ = true;
};

}  // namespace gardix::platform::db
