/*
 * Keeps a window of consecutive records around a current one and extends it a page at a time as
 * the cursor moves past its edges. query_ turns the order and filter into conditions, t_ runs the
 * reads and writes, and b_ holds the rows, the position in them and whether each end of the table
 * is known. Start has to run before the moves, since the constructor reads no records. A changed
 * or deleted record is found by its rowid and old values, and the write, the hook and the reread
 * of the surrounding rows share one call of t_->Write.
 */
#include "platform/db/TableCursor.h"

#include <algorithm>
#include <utility>

#include "platform/core/QtCompat.h"

namespace gardix::platform::db {

using sql::Fail;

namespace {

// The most rows kept at once. Beyond it, rows are dropped at the end opposite to the one that
// grows.
constexpr std::size_t kMaxBuffered = 4 * kPageRows;
// A jump to either end reads only the first few records: most jumps show one
// record, or a grid that reads its own pages, and a move further reads a full page.
constexpr int kEndRows = 16;

QString And(const QStringList& terms) { return terms.join(QStringLiteral(" AND ")); }

}  // namespace

TableCursor::TableCursor(std::unique_ptr<store::TableHandle> table)
    : t_(std::move(table)), fields_(store::FieldsOf(t_->Desc())), query_(fields_, t_->Spelling()) {
  query_.SetOrder(ResolveOrder(QString()));
}

// Finds the index whose key fields are exactly the wanted ones in the same sequence. If Name is
// field 2 and City is field 3, "name; City" gives {2, 3}, which an index on {2} or on {2, 3, 4}
// does not serve.
Order TableCursor::ResolveOrder(const QString& indexFieldNames) const {
  std::vector<int> wanted;
  for (const QString& part : indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    const auto it = std::find_if(fields_.begin(), fields_.end(), [&](const store::Field& f) {
      return f.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == fields_.end())
      Fail(DBIERR_NOSUCHINDEX, QStringLiteral("%1 has no field \"%2\"").arg(t_->Path(), name));
    wanted.push_back(static_cast<int>(it - fields_.begin()) + 1);
  }
  const auto& indexes = t_->Desc().pidxDesc;
  for (int i = 0; i < static_cast<int>(indexes.size()); ++i) {
    const IDXDesc& idx = indexes[i];
    const std::vector<int> keys(idx.aiKeyFld.begin(), idx.aiKeyFld.begin() + idx.iFldsInKey);
    if (!(wanted.empty() ? idx.bPrimary : keys == wanted)) continue;
    Order order;
    order.index = i;
    for (const int fieldNo : keys) {
      const store::Field& f = fields_[fieldNo - 1];
      KeyPart part;
      part.field = fieldNo - 1;
      // A null text is written as an empty string (see Stored), which leaves the integers other
      // than the autoincrement field as the keys that can hold null.
      part.nullable = !f.text && !f.autoInc;
      part.expr = sql::Quote(f.name);
      if (f.text && idx.bCaseInsensitive) {
        // Column and parameter are wrapped alike, so both sides of a comparison treat letter case
        // the same way.
        part.expr = t_->Spelling().CaseInsensitive(part.expr);
        part.param = t_->Spelling().CaseInsensitive(part.param);
      }
      order.keys.push_back(part);
    }
    return order;
  }
  if (wanted.empty()) return Order{};  // no primary index: the order of entry
  Fail(DBIERR_NOSUCHINDEX, QStringLiteral("%1 has no index on \"%2\"").arg(t_->Path(), indexFieldNames));
}

// The order and filter the reads use, and the records read with them, change
// together: a read that fails puts both back, so the cursor never reads in one
// order while its owner reports another.
template <typename Fn>
void TableCursor::Requery(Fn&& change) {
  const KeysetQuery query = query_;
  const Buffer before = b_;
  try {
    change();
  } catch (...) {
    query_ = query;
    b_ = before;
    throw;
  }
}

void TableCursor::SetOrder(Order order) {
  Requery([&] {
    // A copy, since Current points into the buffer that Locate replaces.
    std::optional<Row> current;
    if (const Row* r = Current()) current = *r;
    query_.SetOrder(std::move(order));
    if (current) {
      Locate(*current, true);
    } else {
      First();
    }
  });
}

void TableCursor::SetFilter(std::optional<FilterSql> filter) {
  Requery([&] {
    query_.SetFilter(std::move(filter));
    First();
  });
}

void TableCursor::Start(Order order, std::optional<FilterSql> filter) {
  // Nothing is put back on failure, unlike in Requery: TTable::Open discards a cursor whose Start
  // throws.
  query_.SetOrder(std::move(order));
  query_.SetFilter(std::move(filter));
  First();
}

// ---- reading ----

template <typename Fn>
auto TableCursor::Reading(Fn&& fn) -> decltype(fn(std::declval<sql::Link&>())) {
  decltype(fn(std::declval<sql::Link&>())) result{};
  t_->Read([&](sql::Link& conn) { result = fn(conn); });
  return result;
}

std::vector<Row> TableCursor::Page(const Cond& where, bool descending, int rows) {
  return Reading([&](sql::Link& conn) { return query_.Read(conn, where, descending, rows); });
}

std::vector<Row> TableCursor::PageParts(const std::vector<Cond>& parts, bool descending) {
  return Reading([&](sql::Link& conn) { return query_.ReadParts(conn, parts, descending, kPageRows); });
}

void TableCursor::Append(std::vector<Row> rows) {
  std::move(rows.begin(), rows.end(), std::back_inserter(b_.rows));
  // Each row dropped at the front moves cur back by one, and the buffer then no longer begins at
  // the first record. Next appends with cur on the last row and a page is a quarter of the limit,
  // so the current row is not among those dropped.
  while (b_.rows.size() > kMaxBuffered) {
    b_.rows.pop_front();
    --b_.cur;
    b_.headKnown = false;
  }
}

void TableCursor::Prepend(std::vector<Row> rows) {
  // The rows come nearest first, so pushing them singly restores ascending order: with C in front,
  // B and then A give A, B, C. Raising cur each time keeps it on the same record.
  for (Row& r : rows) {
    b_.rows.push_front(std::move(r));
    ++b_.cur;
  }
  while (b_.rows.size() > kMaxBuffered) {
    b_.rows.pop_back();
    b_.tailKnown = false;
  }
}

// Holds between calls: cur names a row of a non-empty buffer, and an empty buffer stands at both
// ends.
void TableCursor::AssertBuffer() const {
  Q_ASSERT(b_.rows.size() <= kMaxBuffered);
  Q_ASSERT(b_.rows.empty() ? b_.cur == 0 : b_.cur < b_.rows.size());
  Q_ASSERT(!b_.rows.empty() || (b_.bof && b_.eof));
}

const Row* TableCursor::Current() const {
  AssertBuffer();
  return b_.rows.empty() ? nullptr : &b_.rows[b_.cur];
}

void TableCursor::First() {
  std::vector<Row> rows = Page({}, false, kEndRows);
  // Fewer rows than asked for means the end was reached. With exactly 16 records it stays unknown
  // until Next, called on the last one, reads an empty page.
  b_.tailKnown = rows.size() < static_cast<std::size_t>(kEndRows);
  b_.headKnown = true;
  b_.rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  b_.cur = 0;
  b_.bof = true;
  b_.eof = b_.rows.empty();
}

void TableCursor::Last() {
  std::vector<Row> rows = Page({}, true, kEndRows);
  b_.headKnown = rows.size() < static_cast<std::size_t>(kEndRows);
  b_.tailKnown = true;
  // The rows were read from the end backwards, so the reverse iterators put them in ascending
  // order.
  b_.rows.assign(std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
  b_.cur = b_.rows.empty() ? 0 : b_.rows.size() - 1;
  b_.eof = true;
  b_.bof = b_.rows.empty();
}

void TableCursor::Next() {
  if (b_.rows.empty()) {
    b_.eof = true;
    return;
  }
  if (b_.cur + 1 >= b_.rows.size() && !b_.tailKnown) {
    // The page starts from the last buffered row, not from a row number, so records that others
    // add or remove further up do not shift it.
    std::vector<Row> rows = PageParts(query_.After(b_.rows.back(), false), false);
    b_.tailKnown = rows.size() < static_cast<std::size_t>(kPageRows);
    Append(std::move(rows));
  }
  b_.bof = false;
  if (b_.cur + 1 < b_.rows.size()) {
    ++b_.cur;
    b_.eof = false;
  } else {
    // Set by a step beyond the last row, not by arriving on it, and cur stays on that row. Last,
    // in contrast, sets eof at once.
    b_.eof = true;
  }
}

void TableCursor::Prior() {
  if (b_.rows.empty()) {
    b_.bof = true;
    return;
  }
  if (b_.cur == 0 && !b_.headKnown) {
    std::vector<Row> rows = PageParts(query_.Before(b_.rows.front()), true);
    b_.headKnown = rows.size() < static_cast<std::size_t>(kPageRows);
    Prepend(std::move(rows));
  }
  b_.eof = false;
  if (b_.cur > 0) {
    --b_.cur;
    b_.bof = false;
  } else {
    b_.bof = true;
  }
}

void TableCursor::Locate(const Row& at, bool inclusive) {
  std::vector<Row> rows = PageParts(query_.After(at, inclusive), false);
  if (rows.empty()) {
    // No record lies at or after the place, so the last one becomes current. Last has set eof, but
    // the cursor stands on a real record, so the next line leaves eof true just for an empty
    // result.
    Last();
    b_.eof = b_.rows.empty();
    return;
  }
  b_.tailKnown = rows.size() < static_cast<std::size_t>(kPageRows);
  // Rows before this place were not read, so a Prior from here has to fetch them.
  b_.headKnown = false;
  b_.rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  b_.cur = 0;
  b_.bof = b_.eof = false;
}

// The kept total less the few records the filter leaves out, both from one snapshot;
// count(*) where the store keeps no total or the filter has no cheap complement.
int TableCursor::Count() {
  qint64 count = 0;
  t_->ReadSnapshot([&](sql::Link& conn) {
    const std::optional<qint64> total = t_->KeptCount(conn);
    const std::optional<qint64> rejected = total ? query_.CountRejected(conn) : std::nullopt;
    // A kept total of 1000 with 12 records rejected gives 988. If either number is missing, the
    // visible records are counted.
    count = rejected ? *total - *rejected : query_.Count(conn);
  });
  return static_cast<int>(count);
}

bool TableCursor::FindKey(const QList<QVariant>& values) {
  const std::vector<KeyPart>& keys = query_.GetOrder().keys;
  if (values.isEmpty() || values.size() > static_cast<qsizetype>(keys.size()))
    throw EDatabaseError(QStringLiteral("FindKey takes 1 to %1 values for the current order").arg(keys.size()));
  Row probe;
  probe.values.resize(fields_.size());
  for (qsizetype i = 0; i < values.size(); ++i) {
    const int field = keys[i].field;
    probe.values[field] = Stored(field, values[i]);
  }
  std::vector<Row> rows =
      Reading([&](sql::Link& conn) { return query_.Read(conn, query_.EqualPrefix(probe, values.size()), false, 1); });
  // A miss returns before b_ is touched, so the position stays.
  if (rows.empty()) return false;
  b_.rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  b_.cur = 0;
  // A single row was read, so both sides are unknown and the next step either way fetches a page.
  b_.headKnown = b_.tailKnown = false;
  b_.bof = b_.eof = false;
  return true;
}

// If the current record is gone, the next one in the order becomes current, or the last one when
// none follows.
void TableCursor::Refresh() {
  if (const Row* r = Current()) {
    const Row at = *r;
    Locate(at, true);
  } else {
    First();
  }
}

std::vector<Row> TableCursor::ReadAfter(const Row& row, int limit) {
  return Reading([&](sql::Link& conn) { return query_.ReadParts(conn, query_.After(row, false), false, limit); });
}

std::vector<Row> TableCursor::ReadBefore(const Row& row, int limit) {
  return Reading([&](sql::Link& conn) { return query_.ReadParts(conn, query_.Before(row), true, limit); });
}

std::vector<Row> TableCursor::ReadAt(int offset, bool fromEnd, int limit) {
  return Reading([&](sql::Link& conn) { return query_.Read(conn, {}, fromEnd, limit, offset); });
}

// The parts of Before are disjoint ranges: their counts add up.
int TableCursor::CountBefore(const Row& row) {
  return Reading([&](sql::Link& conn) {
    int count = 0;
    for (const Cond& part : query_.Before(row)) count += query_.Count(conn, part);
    return count;
  });
}

// ---- writing ----

// The value as the column holds it; raises EDatabaseError for a text that is no integer.
QVariant TableCursor::Stored(int field, const QVariant& value) const {
  if (core::IsNull(value)) return fields_[field].text ? QVariant(QString()) : QVariant();
  if (fields_[field].text) return value.toString();
  switch (core::MetaTypeId(value)) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
      return value.toLongLong();
    default:
      break;
  }
  bool ok = false;
  // Other types go through their text: a double of 3.0 becomes "3" and passes, while 3.5 fails, as
  // does an empty text.
  const qlonglong n = value.toString().trimmed().toLongLong(&ok);
  if (!ok) throw EDatabaseError(QStringLiteral("\"%1\" is not a valid integer value").arg(value.toString()));
  return n;
}

void TableCursor::PrepareWrite() {
  if (t_->ReadOnly()) Fail(DBIERR_NOTSUFFTABLERIGHTS, QStringLiteral("%1 is read-only").arg(t_->Path()));
}

Row TableCursor::ReadRow(qint64 rowid) {
  return Reading([&](sql::Link& conn) { return query_.ReadRow(conn, rowid); });
}

QString TableCursor::MatchesOriginal(QList<QVariant>& params, const Row& original) const {
  const store::Dialect& d = t_->Spelling();
  // Besides the rowid, the fields other than the autoincrement one must still hold the values
  // read, so a record changed by another program matches no row. Values are appended in the order
  // of the question marks, which is why Update adds those of its SET list before calling this.
  QStringList terms{d.Rowid() + QStringLiteral(" = ?")};
  params << original.rowid;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].autoInc) continue;
    terms << d.Same(sql::Quote(fields_[i].name));
    params << Stored(static_cast<int>(i), original.values[i]);
  }
  return And(terms);
}

namespace {

// A unique index refused the record.
[[noreturn]] void RaiseKeyViolation() {
  Fail(DBIERR_KEYVIOL, QStringLiteral("a record with this key already exists"));
}

}  // namespace

namespace test_hooks {
void (*afterWriteCommit)() = nullptr;
}  // namespace test_hooks

// The write and the reading of the records around it happen in one transaction, so
// a post is reported exactly as it happened: committed means success, and nothing
// is read after the commit that could fail it. A failed write leaves the buffer as it was.
template <typename Fn>
void TableCursor::Write(Fn&& fn) {
  PrepareWrite();
  const Buffer before = b_;
  try {
    t_->Write(fn);
  } catch (...) {
    // The reread inside the callback may already have replaced the buffer when the commit fails.
    b_ = before;
    try {
      // Thrown again to sort by type: a key violation gets the message of RaiseKeyViolation, and
      // other errors pass on unchanged.
      throw;
    } catch (const EDBEngineError& e) {
      if (e.ErrorCode() == DBIERR_KEYVIOL) RaiseKeyViolation();
      throw;
    }
  }
  if (test_hooks::afterWriteCommit) test_hooks::afterWriteCommit();
}

void TableCursor::Insert(const std::vector<QVariant>& values) {
  QStringList cols, marks;
  QList<QVariant> params;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].autoInc) continue;
    cols << sql::Quote(fields_[i].name);
    marks << QStringLiteral("?");
    params << Stored(static_cast<int>(i), values[i]);
  }
  const store::Dialect& d = t_->Spelling();
  Write([&](sql::Link& conn) {
    sql::Query& st = conn.Prepared(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(d.Table(), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))) +
                                   d.InsertSuffix());
    st.Bind(params);
    const qint64 rowid = conn.RunInsert(st);
    RunHook(conn, store::RecordWrite::Kind::Insert, nullptr, &values);
    // Reads the record back as the store holds it, with its autoincrement value, and makes it
    // current. If the filter hides it, the cursor lands on a neighbour.
    Locate(ReadRow(rowid), true);
  });
}

void TableCursor::Update(const Row& original, const std::vector<QVariant>& values) {
  QStringList sets;
  QList<QVariant> params;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].autoInc) continue;
    sets << sql::Quote(fields_[i].name) + QStringLiteral(" = ?");
    params << Stored(static_cast<int>(i), values[i]);
  }
  const QString where = MatchesOriginal(params, original);
  Write([&](sql::Link& conn) {
    sql::Query& st = conn.Prepared(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(t_->Spelling().Table(), sets.join(QStringLiteral(", ")), where));
    st.Bind(params);
    // No row matched. The exception leaves before the hook runs, and Write puts the buffer back.
    if (conn.RunChange(st) == 0)
      Fail(DBIERR_RECCHANGED, QStringLiteral("the record was changed or deleted since it was read"));
    RunHook(conn, store::RecordWrite::Kind::Update, &original, &values);
    // New key values may have moved the record in the order, so it is read again and located by
    // them.
    Locate(ReadRow(original.rowid), true);
  });
}

void TableCursor::Remove(const Row& original) {
  QList<QVariant> params;
  const QString where = MatchesOriginal(params, original);
  Write([&](sql::Link& conn) {
    sql::Query& st = conn.Prepared(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t_->Spelling().Table(), where));
    st.Bind(params);
    if (conn.RunChange(st) == 0)
      Fail(DBIERR_RECCHANGED, QStringLiteral("the record was changed or deleted since it was read"));
    RunHook(conn, store::RecordWrite::Kind::Delete, &original, nullptr);
    // The old keys of the deleted record still mark its place: the record after it becomes
    // current, or the last one if none follows.
    Locate(original, false);
  });
}

// Hands the hook the field names with the values before and after; an insert has no before, a
// delete no after. The Beside uses the connection of the running write, so the hook's own writes
// belong to the same transaction, and an exception from it fails the whole write. The after values
// are those the caller passed, not the ones converted by Stored.
void TableCursor::RunHook(sql::Link& conn, store::RecordWrite::Kind kind, const Row* before,
                          const std::vector<QVariant>* after) {
  if (!hook_) return;
  store::RecordWrite write;
  write.kind = kind;
  for (const store::Field& f : fields_) write.fields.push_back(f.name);
  if (before) write.before = before->values;
  if (after) write.after = *after;
  store::Beside beside(conn, *t_);
  hook_(beside, write);
}

void TableCursor::ReadBeside(const std::function<void(store::Beside&)>& fn) {
  t_->Read([&](sql::Link& conn) {
    // Lives for this one call, so fn must not keep a reference to it.
    store::Beside beside(conn, *t_);
    fn(beside);
  });
}

// Not refused for a read-only records table: a server role may keep the tables beside
// it without the right to change users. The store itself refuses what it must.
void TableCursor::WriteBeside(const std::function<void(store::Beside&)>& fn) {
  t_->Write([&](sql::Link& conn) {
    store::Beside beside(conn, *t_);
    fn(beside);
  });
}

}  // namespace gardix::platform::db
