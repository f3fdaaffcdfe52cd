/*
 * Builds and runs the SELECTs that page through one table in the order of an index, starting at a
 * boundary record. After and Before turn a boundary into conditions that do not overlap, ReadParts
 * runs these in turn through Read, and Read adds the filter, takes its text from ReadText and
 * decodes rows with ToRow. A new order or filter empties the cached texts. Values travel beside
 * the SQL in the order of their ? marks, so the two must grow together.
 */
#include "platform/db/KeysetQuery.h"

#include <QStringList>

#include "platform/core/QtCompat.h"

namespace gardix::platform::db {

// Terms are joined without parentheses, so one containing OR must bring its own, as the filter's
// where does. "a = ?" with 5, then "b > ?" with 7, gives "a = ? AND b > ?" and {5, 7}.
Cond& Cond::And(const QString& term, const QList<QVariant>& values) {
  if (term.isEmpty()) return *this;
  sql = sql.isEmpty() ? term : sql + QStringLiteral(" AND ") + term;
  params += values;
  return *this;
}

Cond& Cond::And(const Cond& term) { return And(term.sql, term.params); }

KeysetQuery::KeysetQuery(std::vector<store::Field> fields, const store::Dialect& dialect)
    : fields_(std::move(fields)), dialect_(&dialect) {
  // The row id is column 0 and field i is column i + 1; ToRow counts on these places.
  QStringList cols{dialect_->Rowid()};
  for (const store::Field& f : fields_) cols << sql::Quote(f.name);
  selectList_ = cols.join(QStringLiteral(", "));
}

Row KeysetQuery::ToRow(const sql::Query& st) const {
  Row row;
  row.rowid = st.Int64(0);
  row.values.reserve(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const QVariant v = st.Value(static_cast<int>(i) + 1);
    if (core::IsNull(v)) {
      row.values.emplace_back();
    } else if (fields_[i].text) {
      row.values.emplace_back(v.toString());
    } else {
      row.values.emplace_back(v.toInt());
    }
  }
  return row;
}

const QString& KeysetQuery::ReadText(const QString& where, bool descending) const {
  const QString key = where + (descending ? QStringLiteral("\x01d") : QStringLiteral("\x01a"));
  if (const auto it = texts_.constFind(key); it != texts_.constEnd()) return *it;
  QStringList orderBy;
  const QString dir = descending ? QStringLiteral(" DESC") : QString();
  for (const KeyPart& k : order_.keys) orderBy << k.expr + dir + (k.nullable ? dialect_->NoValueFirst(descending) : QString());
  // The row id settles ties between equal keys, which makes the order total; without it a page
  // could repeat or skip records.
  orderBy << dialect_->Rowid() + dir;
  QString text = QStringLiteral("SELECT %1 FROM %2").arg(selectList_, dialect_->Table());
  // The order's own index, always: a filter must never make the engine sort the table.
  text += dialect_->IndexedBy(order_.index);
  if (!where.isEmpty()) text += QStringLiteral(" WHERE ") + where;
  text += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ? OFFSET ?");
  return *texts_.insert(key, text);
}

std::vector<Row> KeysetQuery::Read(sql::Link& conn, const Cond& where, bool descending, int limit,
                                   int offset) const {
  Cond all = where;
  if (filter_) all.And(filter_->where, filter_->params);
  sql::Query& st = conn.Prepared(ReadText(all.sql, descending));
  // LIMIT and OFFSET are the last marks of the text, so their values follow those of the condition
  // and the filter.
  st.Bind(all.params + QList<QVariant>{limit, offset});
  std::vector<Row> rows;
  while (st.Step()) rows.push_back(ToRow(st));
  return rows;
}

std::vector<Row> KeysetQuery::ReadParts(sql::Link& conn, const std::vector<Cond>& parts, bool descending,
                                        int limit) const {
  std::vector<Row> rows;
  for (const Cond& part : parts) {
    // With limit 64 and 10 rows from the first part, the next is asked for 54; parts past the
    // limit are not run.
    const int left = limit - static_cast<int>(rows.size());
    if (left <= 0) break;
    std::vector<Row> more = Read(conn, part, descending, left);
    std::move(more.begin(), more.end(), std::back_inserter(rows));
  }
  return rows;
}

Row KeysetQuery::ReadRow(sql::Link& conn, qint64 rowid) const {
  sql::Query& st =
      conn.Prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(selectList_, dialect_->Table(), dialect_->Rowid()));
  st.Bind({rowid});
  Row row;
  row.rowid = rowid;
  if (st.Step()) row = ToRow(st);
  st.Reset();
  // A record that is gone still gets one null per field, so values can be indexed by field.
  if (row.values.empty()) row.values.resize(fields_.size());
  return row;
}

int KeysetQuery::Count(sql::Link& conn, const Cond& where) const {
  Cond all = where;
  if (filter_) all.And(filter_->where, filter_->params);
  QString text = QStringLiteral("SELECT count(*) FROM %1").arg(dialect_->Table());
  // The index is named for a key range alone; with only a filter, or nothing, the engine picks its
  // own way.
  if (!where.sql.isEmpty()) text += dialect_->IndexedBy(order_.index);
  if (!all.sql.isEmpty()) text += QStringLiteral(" WHERE ") + all.sql;
  sql::Query& st = conn.Prepared(text);
  st.Bind(all.params);
  const int count = st.Step() ? static_cast<int>(st.Int64(0)) : 0;
  st.Reset();
  return count;
}

std::optional<qint64> KeysetQuery::CountRejected(sql::Link& conn) const {
  if (!filter_) return 0;
  if (filter_->rejected.isEmpty()) return std::nullopt;
  sql::Query& st = conn.Prepared(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(dialect_->Table(), filter_->rejected));
  st.Bind(filter_->params);
  const qint64 count = st.Step() ? st.Int64(0) : 0;
  st.Reset();
  return count;
}

Cond KeysetQuery::EqualPrefix(const Row& boundary, std::size_t count) const {
  Cond c;
  for (std::size_t i = 0; i < count; ++i) {
    const KeyPart& k = order_.keys[i];
    const QVariant& v = boundary.values[k.field];
    // "= ?" is never true for null in SQL, so a missing value needs IS NULL and binds nothing.
    if (core::IsNull(v)) {
      c.And(k.expr + QStringLiteral(" IS NULL"));
    } else {
      c.And(k.expr + QStringLiteral(" = ") + k.param, {v});
    }
  }
  return c;
}

// Same key and a later row id, then a greater last key field, ... , a greater
// first. No value sorts before every value.
std::vector<Cond> KeysetQuery::After(const Row& boundary, bool inclusive) const {
  // For keys (a, b) and a boundary with a = 5, b = 7 and row id 42 the parts are: a = 5 AND b = 7
  // AND row id > 42; a = 5 AND b > 7; a > 5. They come in ascending order, so their rows can
  // simply be joined end to end.
  const std::size_t n = order_.keys.size();
  std::vector<Cond> parts;
  parts.push_back(EqualPrefix(boundary, n).And(dialect_->Rowid() + (inclusive ? QStringLiteral(" >= ?") : QStringLiteral(" > ?")),
                                                 {boundary.rowid}));
  for (std::size_t j = n; j-- > 0;) {
    const KeyPart& k = order_.keys[j];
    const QVariant& v = boundary.values[k.field];
    Cond c = EqualPrefix(boundary, j);
    if (core::IsNull(v)) {
      c.And(k.expr + QStringLiteral(" IS NOT NULL"));
    } else {
      c.And(k.expr + QStringLiteral(" > ") + k.param, {v});
    }
    parts.push_back(std::move(c));
  }
  return parts;
}

// The mirror of After.
std::vector<Cond> KeysetQuery::Before(const Row& boundary) const {
  const std::size_t n = order_.keys.size();
  std::vector<Cond> parts;
  parts.push_back(EqualPrefix(boundary, n).And(dialect_->Rowid() + QStringLiteral(" < ?"), {boundary.rowid}));
  for (std::size_t j = n; j-- > 0;) {
    const KeyPart& k = order_.keys[j];
    const QVariant& v = boundary.values[k.field];
    if (core::IsNull(v)) continue;  // nothing sorts before "no value"
    const Cond prefix = EqualPrefix(boundary, j);
    parts.push_back(Cond(prefix).And(k.expr + QStringLiteral(" < ") + k.param, {v}));
    // "< ?" does not match null, so records without a value need a part of their own; it follows
    // the smaller values because the parts are read descending.
    if (k.nullable) parts.push_back(Cond(prefix).And(k.expr + QStringLiteral(" IS NULL")));
  }
  return parts;
}

}  // namespace gardix::platform::db
