#pragma once
// The engine side of a table object: one connection to the table file, the order
// of an index, a filter, and a page of records around the current one. Pages are
// fetched by key (the current order's key fields and the row id), so moving and
// finding read about one page. Counting is a count(*): it visits every record
// that passes the filter, on the table or an index, without decrypting more than
// the pages it walks; it is the one read whose cost grows with the table.
#include <QList>
#include <QString>
#include <QVariant>
#include <deque>
#include <optional>
#include <vector>

#include "platform/db/Filter.h"
#include "platform/db/KeysetQuery.h"
#include "platform/db/store/Fields.h"
#include "platform/db/store/Beside.h"
#include "platform/db/store/RecordWrite.h"
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db {

// Called after each committed write when set; tests use it to act at the worst
// moment. Not part of what the library exports.
namespace test_hooks {
extern __attribute__((visibility("hidden"))) void (*afterWriteCommit)();
}  // namespace test_hooks

class TableCursor {
 public:
  explicit TableCursor(std::unique_ptr<store::TableHandle> table);

  const CRTblDesc& Descriptor() const { return t_->Desc(); }
  const std::vector<store::Field>& Fields() const { return fields_; }
  QString Path() const { return t_->Path(); }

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
  bool Bof() const { return b_.bof; }
  bool Eof() const { return b_.eof; }
  const Row* Current() const;
  int Count();
  // Exact match on the first values.size() key fields of the order.
  bool FindKey(const QList<QVariant>& values);
  // Re-reads from the current record's place (the next one if it is gone).
  void Refresh();
  // Makes this record current (the next one in the order if it is gone).
  void Goto(const Row& row) { Locate(row, true); }

  // Reads that leave the current record where it is, for grids.
  std::vector<Row> ReadAfter(const Row& row, int limit);
  std::vector<Row> ReadBefore(const Row& row, int limit);  // nearest first
  // From the first record on, or from the last one backwards.
  std::vector<Row> ReadAt(int offset, bool fromEnd, int limit);
  int CountBefore(const Row& row);

  // Writes; each leaves the written record (or the one after a deleted one) current.
  void Insert(const std::vector<QVariant>& values);
  // Fails with DBIERR_RECCHANGED unless the stored record still equals `original`.
  void Update(const Row& original, const std::vector<QVariant>& values);
  void Remove(const Row& original);

  // The tables kept beside the records (store::Beside): `fn` runs in one read, or in
  // one write transaction of their own. The buffer and position stay as they are.
  void ReadBeside(const std::function<void(store::Beside&)>& fn);
  // Runs inside the transaction of every Insert, Update and Remove, after the record's
  // write; what it throws undoes the write.
  void SetWriteHook(store::WriteHook hook) { hook_ = std::move(hook); }
  void WriteBeside(const std::function<void(store::Beside&)>& fn);

 private:
  template <typename Fn>
  void Requery(Fn&& change);
  template <typename Fn>
  auto Reading(Fn&& fn) -> decltype(fn(std::declval<sql::Link&>()));
  std::vector<Row> Page(const Cond& where, bool descending, int rows);
  std::vector<Row> PageParts(const std::vector<Cond>& parts, bool descending);
  Row ReadRow(qint64 rowid);
  void Locate(const Row& at, bool inclusive);
  void Append(std::vector<Row> rows);
  void Prepend(std::vector<Row> rows);
  void PrepareWrite();
  template <typename Fn>
  void Write(Fn&& fn);
  QVariant Stored(int field, const QVariant& value) const;
  QString MatchesOriginal(QList<QVariant>& params, const Row& original) const;

  void RunHook(sql::Link& conn, store::RecordWrite::Kind kind, const Row* before, const std::vector<QVariant>* after);

  std::unique_ptr<store::TableHandle> t_;
  store::WriteHook hook_;
  std::vector<store::Field> fields_;
  KeysetQuery query_;
  // The page buffer and the position in it: they change together, so a failed write
  // puts the whole value back. `rows` are consecutive records of the current order and
  // filter, at most kMaxBuffered of them; cur < rows.size() unless rows is empty (then
  // 0). headKnown says no record passes before rows.front(), tailKnown none after
  // rows.back(); when one is false the next read in that direction fetches a page by
  // key from that end.
  struct Buffer {
    std::deque<Row> rows;
    std::size_t cur = 0;
    bool headKnown = true;  // no record before the buffer
    bool tailKnown = true;  // no record after the buffer
    bool bof = true;
    bool eof = true;
  };
  void AssertBuffer() const;

  Buffer b_;
};

}  // namespace gardix::platform::db
