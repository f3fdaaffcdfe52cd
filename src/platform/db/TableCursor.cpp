#include "platform/db/TableCursor.h"

#include <algorithm>

#include "platform/db/Collation.h"

namespace gardix::platform::db {

using sql::Fail;

namespace {

constexpr int kPage = 64;
constexpr std::size_t kMaxBuffered = 4 * kPage;

QString And(const QStringList& terms) { return terms.join(QStringLiteral(" AND ")); }

}  // namespace

TableCursor::TableCursor(store::OpenedTable table) : t_(std::move(table)), fields_(store::FieldsOf(t_.desc)) {
  QStringList cols{QStringLiteral("rowid")};
  for (const store::Field& f : fields_) cols << sql::Quote(f.name);
  selectList_ = cols.join(QStringLiteral(", "));
  order_ = ResolveOrder(QString());
}

Order TableCursor::ResolveOrder(const QString& indexFieldNames) const {
  std::vector<int> wanted;
  for (const QString& part : indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    const auto it = std::find_if(fields_.begin(), fields_.end(), [&](const store::Field& f) {
      return f.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == fields_.end())
      Fail(DBIERR_NOSUCHINDEX, QStringLiteral("%1 has no field \"%2\"").arg(t_.path, name));
    wanted.push_back(static_cast<int>(it - fields_.begin()) + 1);
  }
  const auto& indexes = t_.desc.pidxDesc;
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
      if (f.text && idx.bCaseInsensitive)
        part.expr += QStringLiteral(" COLLATE ") + QLatin1String(kCaseInsensitiveCollation);
      order.keys.push_back(part);
    }
    return order;
  }
  if (wanted.empty()) return Order{};  // no primary index: the order of entry
  Fail(DBIERR_NOSUCHINDEX, QStringLiteral("%1 has no index on \"%2\"").arg(t_.path, indexFieldNames));
}

void TableCursor::SetOrder(Order order) {
  std::optional<Row> current;
  if (const Row* r = Current()) current = *r;
  order_ = std::move(order);
  if (current) {
    Locate(*current, true);
  } else {
    First();
  }
}

void TableCursor::SetFilter(std::optional<FilterSql> filter) {
  filter_ = std::move(filter);
  First();
}

void TableCursor::Start(Order order, std::optional<FilterSql> filter) {
  order_ = std::move(order);
  filter_ = std::move(filter);
  First();
}

// ---- reading ----

Row TableCursor::ToRow(const sql::Statement& st) const {
  Row row;
  row.rowid = st.Int64(0);
  row.values.reserve(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const QVariant v = st.Value(static_cast<int>(i) + 1);
    if (v.isNull()) {
      row.values.emplace_back();
    } else if (fields_[i].text) {
      row.values.emplace_back(v.toString());
    } else {
      row.values.emplace_back(v.toInt());
    }
  }
  return row;
}

std::vector<Row> TableCursor::Fetch(const Cond& cond, bool descending, int limit) {
  QStringList where;
  if (!cond.sql.isEmpty()) where << cond.sql;
  if (filter_) where << filter_->where;
  QStringList orderBy;
  const QString dir = descending ? QStringLiteral(" DESC") : QString();
  for (const KeyPart& k : order_.keys) orderBy << k.expr + dir;
  orderBy << QStringLiteral("rowid") + dir;
  QString text = QStringLiteral("SELECT %1 FROM %2").arg(selectList_, store::DataTable());
  // The order's own index, always: a filter must never make the engine sort the table.
  if (order_.index >= 0) text += QStringLiteral(" INDEXED BY ") + store::IndexName(order_.index);
  if (!where.isEmpty()) text += QStringLiteral(" WHERE ") + And(where);
  text += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ?");

  QList<QVariant> params = cond.params;
  if (filter_) params += filter_->params;
  params << limit;
  const store::SameFileScope scope(t_.lock, t_.path);
  sql::Statement& st = t_.conn.Cached(text);
  st.Bind(params);
  std::vector<Row> rows;
  while (st.Step()) rows.push_back(ToRow(st));
  return rows;
}

std::vector<Row> TableCursor::FetchParts(const std::vector<Cond>& parts, bool descending, int limit) {
  std::vector<Row> rows;
  for (const Cond& part : parts) {
    const int left = limit - static_cast<int>(rows.size());
    if (left <= 0) break;
    std::vector<Row> more = Fetch(part, descending, left);
    std::move(more.begin(), more.end(), std::back_inserter(rows));
  }
  return rows;
}

TableCursor::Cond TableCursor::EqualPrefix(const Row& boundary, std::size_t count) const {
  Cond c;
  QStringList terms;
  for (std::size_t i = 0; i < count; ++i) {
    const KeyPart& k = order_.keys[i];
    const QVariant& v = boundary.values[k.field];
    if (v.isNull()) {
      terms << k.expr + QStringLiteral(" IS NULL");
    } else {
      terms << k.expr + QStringLiteral(" = ?");
      c.params << v;
    }
  }
  c.sql = And(terms);
  return c;
}

// The records after `boundary` in the order, as parts that each run on the index:
// same key and a later row id, then a greater last key field, ... , a greater first.
// No value sorts before every value.
std::vector<TableCursor::Cond> TableCursor::AfterParts(const Row& boundary, bool inclusive) const {
  std::vector<Cond> parts;
  const std::size_t n = order_.keys.size();
  Cond same = EqualPrefix(boundary, n);
  const QString rowTerm = inclusive ? QStringLiteral("rowid >= ?") : QStringLiteral("rowid > ?");
  same.sql = same.sql.isEmpty() ? rowTerm : And({same.sql, rowTerm});
  same.params << boundary.rowid;
  parts.push_back(same);
  for (std::size_t j = n; j-- > 0;) {
    const KeyPart& k = order_.keys[j];
    const QVariant& v = boundary.values[k.field];
    Cond c = EqualPrefix(boundary, j);
    QStringList terms;
    if (!c.sql.isEmpty()) terms << c.sql;
    if (v.isNull()) {
      terms << k.expr + QStringLiteral(" IS NOT NULL");
    } else {
      terms << k.expr + QStringLiteral(" > ?");
      c.params << v;
    }
    c.sql = And(terms);
    parts.push_back(c);
  }
  return parts;
}

// The mirror of AfterParts, for reading backwards.
std::vector<TableCursor::Cond> TableCursor::BeforeParts(const Row& boundary) const {
  std::vector<Cond> parts;
  const std::size_t n = order_.keys.size();
  Cond same = EqualPrefix(boundary, n);
  same.sql = same.sql.isEmpty() ? QStringLiteral("rowid < ?") : And({same.sql, QStringLiteral("rowid < ?")});
  same.params << boundary.rowid;
  parts.push_back(same);
  for (std::size_t j = n; j-- > 0;) {
    const KeyPart& k = order_.keys[j];
    const QVariant& v = boundary.values[k.field];
    if (v.isNull()) continue;  // nothing sorts before "no value"
    const Cond prefix = EqualPrefix(boundary, j);
    Cond less = prefix;
    less.sql = prefix.sql.isEmpty() ? k.expr + QStringLiteral(" < ?") : And({prefix.sql, k.expr + QStringLiteral(" < ?")});
    less.params << v;
    parts.push_back(less);
    if (k.nullable) {
      Cond none = prefix;
      none.sql = prefix.sql.isEmpty() ? k.expr + QStringLiteral(" IS NULL")
                                      : And({prefix.sql, k.expr + QStringLiteral(" IS NULL")});
      parts.push_back(none);
    }
  }
  return parts;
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
  std::vector<Row> rows = Fetch({}, false, kPage);
  tailKnown_ = rows.size() < static_cast<std::size_t>(kPage);
  headKnown_ = true;
  buf_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  cur_ = 0;
  bof_ = true;
  eof_ = buf_.empty();
}

void TableCursor::Last() {
  std::vector<Row> rows = Fetch({}, true, kPage);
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
    std::vector<Row> rows = FetchParts(AfterParts(buf_.back(), false), false, kPage);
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
    std::vector<Row> rows = FetchParts(BeforeParts(buf_.front()), true, kPage);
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
  std::vector<Row> rows = FetchParts(AfterParts(at, inclusive), false, kPage);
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

int TableCursor::Count() {
  QString text = QStringLiteral("SELECT count(*) FROM %1").arg(store::DataTable());
  if (filter_) text += QStringLiteral(" WHERE ") + filter_->where;
  const store::SameFileScope scope(t_.lock, t_.path);
  sql::Statement& st = t_.conn.Cached(text);
  st.Bind(filter_ ? filter_->params : QList<QVariant>{});
  const int count = st.Step() ? static_cast<int>(st.Int64(0)) : 0;
  st.Reset();
  return count;
}

bool TableCursor::FindKey(const QList<QVariant>& values) {
  if (values.isEmpty() || values.size() > static_cast<qsizetype>(order_.keys.size()))
    throw EDatabaseError(QStringLiteral("FindKey takes 1 to %1 values for the current order").arg(order_.keys.size()));
  Row probe;
  probe.values.resize(fields_.size());
  for (qsizetype i = 0; i < values.size(); ++i) {
    const int field = order_.keys[i].field;
    probe.values[field] = Stored(field, values[i]);
  }
  std::vector<Row> rows = Fetch(EqualPrefix(probe, values.size()), false, 1);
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

// ---- writing ----

// The value as the column holds it; raises EDatabaseError for a text that is no integer.
QVariant TableCursor::Stored(int field, const QVariant& value) const {
  if (value.isNull()) return fields_[field].text ? QVariant(QString()) : QVariant();
  if (fields_[field].text) return value.toString();
  switch (value.typeId()) {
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
  if (t_.readOnly) Fail(DBIERR_NOTSUFFTABLERIGHTS, QStringLiteral("%1 is read-only").arg(t_.path));
}

// Inside a write, which holds the file lock already.
Row TableCursor::ReadRow(qint64 rowid) {
  sql::Statement& st = t_.conn.Cached(
      QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectList_, store::DataTable()));
  st.Bind({rowid});
  Row row;
  row.rowid = rowid;
  if (st.Step()) row = ToRow(st);
  st.Reset();
  if (row.values.empty()) row.values.resize(fields_.size());
  return row;
}

QString TableCursor::MatchesOriginal(QList<QVariant>& params, const Row& original) const {
  QStringList terms{QStringLiteral("rowid = ?")};
  params << original.rowid;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].autoInc) continue;
    terms << sql::Quote(fields_[i].name) + QStringLiteral(" IS ?");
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
    const store::SameFileScope scope(t_.lock, t_.path);
    sql::WriteTransaction tx(t_.conn);
    store::CheckUnchanged(t_);
    fn();
    tx.Commit();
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
  Write([&] {
    sql::Statement& st = t_.conn.Cached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(store::DataTable(), cols.join(QStringLiteral(", ")),
                                                 marks.join(QStringLiteral(", "))));
    st.Bind(params);
    st.Step();
    Locate(ReadRow(sqlite3_last_insert_rowid(t_.conn.Handle())), true);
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
  Write([&] {
    sql::Statement& st = t_.conn.Cached(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(store::DataTable(), sets.join(QStringLiteral(", ")), where));
    st.Bind(params);
    st.Step();
    if (sqlite3_changes(t_.conn.Handle()) == 0)
      Fail(DBIERR_RECCHANGED, QStringLiteral("the record was changed or deleted since it was read"));
    Locate(ReadRow(original.rowid), true);
  });
}

void TableCursor::Remove(const Row& original) {
  QList<QVariant> params;
  const QString where = MatchesOriginal(params, original);
  Write([&] {
    sql::Statement& st = t_.conn.Cached(QStringLiteral("DELETE FROM %1 WHERE %2").arg(store::DataTable(), where));
    st.Bind(params);
    st.Step();
    if (sqlite3_changes(t_.conn.Handle()) == 0)
      Fail(DBIERR_RECCHANGED, QStringLiteral("the record was changed or deleted since it was read"));
    Locate(original, false);
  });
}

}  // namespace gardix::platform::db
