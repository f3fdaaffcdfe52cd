#include "platform/db/KeysetQuery.h"

#include <QStringList>

#include "platform/core/QtCompat.h"

namespace gardix::platform::db {

Cond& Cond::And(const QString& term, const QList<QVariant>& values) {
  if (term.isEmpty()) return *this;
  sql = sql.isEmpty() ? term : sql + QStringLiteral(" AND ") + term;
  params += values;
  return *this;
}

Cond& Cond::And(const Cond& term) { return And(term.sql, term.params); }

KeysetQuery::KeysetQuery(std::vector<store::Field> fields) : fields_(std::move(fields)) {
  QStringList cols{QStringLiteral("rowid")};
  for (const store::Field& f : fields_) cols << sql::Quote(f.name);
  selectList_ = cols.join(QStringLiteral(", "));
}

Row KeysetQuery::ToRow(const sql::Statement& st) const {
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

std::vector<Row> KeysetQuery::Read(sql::Connection& conn, const Cond& where, bool descending, int limit,
                                   int offset) const {
  Cond all = where;
  if (filter_) all.And(filter_->where, filter_->params);
  QStringList orderBy;
  const QString dir = descending ? QStringLiteral(" DESC") : QString();
  for (const KeyPart& k : order_.keys) orderBy << k.expr + dir;
  orderBy << QStringLiteral("rowid") + dir;
  QString text = QStringLiteral("SELECT %1 FROM %2").arg(selectList_, store::DataTable());
  // The order's own index, always: a filter must never make the engine sort the table.
  if (order_.index >= 0) text += QStringLiteral(" INDEXED BY ") + store::IndexName(order_.index);
  if (!all.sql.isEmpty()) text += QStringLiteral(" WHERE ") + all.sql;
  text += QStringLiteral(" ORDER BY ") + orderBy.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ? OFFSET ?");

  sql::Statement& st = conn.Cached(text);
  st.Bind(all.params + QList<QVariant>{limit, offset});
  std::vector<Row> rows;
  while (st.Step()) rows.push_back(ToRow(st));
  return rows;
}

std::vector<Row> KeysetQuery::ReadParts(sql::Connection& conn, const std::vector<Cond>& parts, bool descending,
                                        int limit) const {
  std::vector<Row> rows;
  for (const Cond& part : parts) {
    const int left = limit - static_cast<int>(rows.size());
    if (left <= 0) break;
    std::vector<Row> more = Read(conn, part, descending, left);
    std::move(more.begin(), more.end(), std::back_inserter(rows));
  }
  return rows;
}

Row KeysetQuery::ReadRow(sql::Connection& conn, qint64 rowid) const {
  sql::Statement& st =
      conn.Cached(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectList_, store::DataTable()));
  st.Bind({rowid});
  Row row;
  row.rowid = rowid;
  if (st.Step()) row = ToRow(st);
  st.Reset();
  if (row.values.empty()) row.values.resize(fields_.size());
  return row;
}

int KeysetQuery::Count(sql::Connection& conn, const Cond& where) const {
  Cond all = where;
  if (filter_) all.And(filter_->where, filter_->params);
  QString text = QStringLiteral("SELECT count(*) FROM %1").arg(store::DataTable());
  if (!where.sql.isEmpty() && order_.index >= 0) text += QStringLiteral(" INDEXED BY ") + store::IndexName(order_.index);
  if (!all.sql.isEmpty()) text += QStringLiteral(" WHERE ") + all.sql;
  sql::Statement& st = conn.Cached(text);
  st.Bind(all.params);
  const int count = st.Step() ? static_cast<int>(st.Int64(0)) : 0;
  st.Reset();
  return count;
}

Cond KeysetQuery::EqualPrefix(const Row& boundary, std::size_t count) const {
  Cond c;
  for (std::size_t i = 0; i < count; ++i) {
    const KeyPart& k = order_.keys[i];
    const QVariant& v = boundary.values[k.field];
    if (core::IsNull(v)) {
      c.And(k.expr + QStringLiteral(" IS NULL"));
    } else {
      c.And(k.expr + QStringLiteral(" = ?"), {v});
    }
  }
  return c;
}

// Same key and a later row id, then a greater last key field, ... , a greater
// first. No value sorts before every value.
std::vector<Cond> KeysetQuery::After(const Row& boundary, bool inclusive) const {
  const std::size_t n = order_.keys.size();
  std::vector<Cond> parts;
  parts.push_back(EqualPrefix(boundary, n).And(inclusive ? QStringLiteral("rowid >= ?") : QStringLiteral("rowid > ?"),
                                                 {boundary.rowid}));
  for (std::size_t j = n; j-- > 0;) {
    const KeyPart& k = order_.keys[j];
    const QVariant& v = boundary.values[k.field];
    Cond c = EqualPrefix(boundary, j);
    if (core::IsNull(v)) {
      c.And(k.expr + QStringLiteral(" IS NOT NULL"));
    } else {
      c.And(k.expr + QStringLiteral(" > ?"), {v});
    }
    parts.push_back(std::move(c));
  }
  return parts;
}

// The mirror of After.
std::vector<Cond> KeysetQuery::Before(const Row& boundary) const {
  const std::size_t n = order_.keys.size();
  std::vector<Cond> parts;
  parts.push_back(EqualPrefix(boundary, n).And(QStringLiteral("rowid < ?"), {boundary.rowid}));
  for (std::size_t j = n; j-- > 0;) {
    const KeyPart& k = order_.keys[j];
    const QVariant& v = boundary.values[k.field];
    if (core::IsNull(v)) continue;  // nothing sorts before "no value"
    const Cond prefix = EqualPrefix(boundary, j);
    parts.push_back(Cond(prefix).And(k.expr + QStringLiteral(" < ?"), {v}));
    if (k.nullable) parts.push_back(Cond(prefix).And(k.expr + QStringLiteral(" IS NULL")));
  }
  return parts;
}

}  // namespace gardix::platform::db
