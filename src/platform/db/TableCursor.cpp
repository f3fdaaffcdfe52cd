#include "platform/db/TableCursor.h"

#include <algorithm>
#include <utility>

#include "platform/core/QtCompat.h"
#include "platform/db/Collation.h"

namespace gardix::platform::db {

using sql::Fail;

namespace {

constexpr int kPage = 64;
constexpr std::size_t kMaxBuffered = 4 * kPage;

QString And(const QStringList& terms) { return terms.join(QStringLiteral(" AND ")); }

}  // namespace

TableCursor::TableCursor(std::unique_ptr<store::TableHandle> table)
    : t_(std::move(table)), fields_(store::FieldsOf(t_->Desc())), query_(fields_, t_->Spelling()) {
  query_.SetOrder(ResolveOrder(QString()));
}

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
      part.nullable = !f.text && !f.autoInc;
      part.expr = sql::Quote(f.name);
      if (f.text && idx.bCaseInsensitive) {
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

void TableCursor::SetOrder(Order order) {
  std::optional<Row> current;
  if (const Row* r = Current()) current = *r;
  query_.SetOrder(std::move(order));
  if (current) {
    Locate(*current, true);
  } else {
    First();
  }
}

void TableCursor::SetFilter(std::optional<FilterSql> filter) {
  query_.SetFilter(std::move(filter));
  First();
}

void TableCursor::Start(Order order, std::optional<FilterSql> filter) {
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

std::vector<Row> TableCursor::Page(const Cond& where, bool descending) {
  return Reading([&](sql::Link& conn) { return query_.Read(conn, where, descending, kPage); });
}

std::vector<Row> TableCursor::PageParts(const std::vector<Cond>& parts, bool descending) {
  return Reading([&](sql::Link& conn) { return query_.ReadParts(conn, parts, descending, kPage); });
}

void TableCursor::Append(std::vector<Row> rows) {
  std::move(rows.begin(), rows.end(), std::back_inserter(buf_));
  while (buf_.size() > kMaxBuffered) {
    buf_.pop_front();
    --cur_;
    headKnown_ = false;
  }
}

void TableCursor::Prepend(std::vector<Row> rows) {
  for (Row& r : rows) {
    buf_.push_front(std::move(r));
    ++cur_;
  }
  while (buf_.size() > kMaxBuffered) {
    buf_.pop_back();
    tailKnown_ = false;
  }
}

const Row* TableCursor::Current() const { return buf_.empty() ? nullptr : &buf_[cur_]; }

void TableCursor::First() {
  std::vector<Row> rows = Page({}, false);
  tailKnown_ = rows.size() < static_cast<std::size_t>(kPage);
  headKnown_ = true;
  buf_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  cur_ = 0;
  bof_ = true;
  eof_ = buf_.empty();
}

void TableCursor::Last() {
  std::vector<Row> rows = Page({}, true);
  headKnown_ = rows.size() < static_cast<std::size_t>(kPage);
  tailKnown_ = true;
  buf_.assign(std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
  cur_ = buf_.empty() ? 0 : buf_.size() - 1;
  eof_ = true;
  bof_ = buf_.empty();
}

void TableCursor::Next() {
  if (buf_.empty()) {
    eof_ = true;
    return;
  }
  if (cur_ + 1 >= buf_.size() && !tailKnown_) {
    std::vector<Row> rows = PageParts(query_.After(buf_.back(), false), false);
    tailKnown_ = rows.size() < static_cast<std::size_t>(kPage);
    Append(std::move(rows));
  }
  bof_ = false;
  if (cur_ + 1 < buf_.size()) {
    ++cur_;
    eof_ = false;
  } else {
    eof_ = true;
  }
}

void TableCursor::Prior() {
  if (buf_.empty()) {
    bof_ = true;
    return;
  }
  if (cur_ == 0 && !headKnown_) {
    std::vector<Row> rows = PageParts(query_.Before(buf_.front()), true);
    headKnown_ = rows.size() < static_cast<std::size_t>(kPage);
    Prepend(std::move(rows));
  }
  eof_ = false;
  if (cur_ > 0) {
    --cur_;
    bof_ = false;
  } else {
    bof_ = true;
  }
}

void TableCursor::Locate(const Row& at, bool inclusive) {
  std::vector<Row> rows = PageParts(query_.After(at, inclusive), false);
  if (rows.empty()) {
    Last();
    eof_ = buf_.empty();
    return;
  }
  tailKnown_ = rows.size() < static_cast<std::size_t>(kPage);
  headKnown_ = false;
  buf_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  cur_ = 0;
  bof_ = eof_ = false;
}

// The kept total less the few records the filter leaves out, both from one snapshot;
// count(*) where the store keeps no total or the filter has no cheap complement.
int TableCursor::Count() {
  qint64 count = 0;
  t_->ReadSnapshot([&](sql::Link& conn) {
    const std::optional<qint64> total = t_->KeptCount(conn);
    const std::optional<qint64> rejected = total ? query_.CountRejected(conn) : std::nullopt;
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
  if (rows.empty()) return false;
  buf_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  cur_ = 0;
  headKnown_ = tailKnown_ = false;
  bof_ = eof_ = false;
  return true;
}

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
  QStringList terms{d.rowid + QStringLiteral(" = ?")};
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
  const std::deque<Row> buf = buf_;
  const std::size_t cur = cur_;
  const bool head = headKnown_, tail = tailKnown_, bof = bof_, eof = eof_;
  try {
    t_->Write(fn);
  } catch (...) {
    buf_ = buf;
    cur_ = cur;
    headKnown_ = head;
    tailKnown_ = tail;
    bof_ = bof;
    eof_ = eof;
    try {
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
                                       .arg(d.table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))) +
                                   d.InsertSuffix());
    st.Bind(params);
    Locate(ReadRow(conn.RunInsert(st)), true);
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
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(t_->Spelling().table, sets.join(QStringLiteral(", ")), where));
    st.Bind(params);
    if (conn.RunChange(st) == 0)
      Fail(DBIERR_RECCHANGED, QStringLiteral("the record was changed or deleted since it was read"));
    Locate(ReadRow(original.rowid), true);
  });
}

void TableCursor::Remove(const Row& original) {
  QList<QVariant> params;
  const QString where = MatchesOriginal(params, original);
  Write([&](sql::Link& conn) {
    sql::Query& st = conn.Prepared(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t_->Spelling().table, where));
    st.Bind(params);
    if (conn.RunChange(st) == 0)
      Fail(DBIERR_RECCHANGED, QStringLiteral("the record was changed or deleted since it was read"));
    Locate(original, false);
  });
}

}  // namespace gardix::platform::db
