#pragma once
// Keyset queries over one table: the SELECT for a page of records in the order of
// an index (its key fields, then the row id), starting after or before a known
// record. Each part of a boundary runs as a range on the order's index.
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "platform/db/Filter.h"
#include "platform/db/Row.h"
#include "platform/db/store/Fields.h"
#include "platform/db/store/Query.h"
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db {

struct KeyPart {
  int field = 0;          // index into the fields
  bool nullable = false;  // integer fields may hold no value
  QString expr;           // the column as the index compares it
  QString param = QStringLiteral("?");  // a bound value compared the same way
};

struct Order {
  int index = -1;  // position in the descriptor's index list; -1: row id order
  std::vector<KeyPart> keys;
};

// A condition with its bound values; an empty one holds for every record.
struct Cond {
  QString sql;
  QList<QVariant> params;

  // Adds a term with AND; an empty term adds nothing.
  Cond& And(const Cond& term);
  Cond& And(const QString& term, const QList<QVariant>& params = {});
};

class KeysetQuery {
 public:
  // `dialect` belongs to the open table and outlives the query.
  KeysetQuery(std::vector<store::Field> fields, const store::Dialect& dialect);

  const std::vector<store::Field>& Fields() const { return fields_; }
  const Order& GetOrder() const { return order_; }
  void SetOrder(Order order) {
    order_ = std::move(order);
    texts_.clear();
  }
  bool Filtered() const { return filter_.has_value(); }
  void SetFilter(std::optional<FilterSql> filter) {
    filter_ = std::move(filter);
    texts_.clear();
  }

  // Up to `limit` records that satisfy `where` and the filter, in the order (or
  // against it), skipping the first `offset` of them.
  std::vector<Row> Read(sql::Link& conn, const Cond& where, bool descending, int limit, int offset = 0) const;
  // The parts one after the other until `limit` records are read.
  std::vector<Row> ReadParts(sql::Link& conn, const std::vector<Cond>& parts, bool descending,
                             int limit) const;
  // The record with this row id, whether or not it passes the filter (values empty if gone).
  Row ReadRow(sql::Link& conn, qint64 rowid) const;
  // Records that pass the filter and satisfy `where`. count(*) visits every one of
  // them (on the order's index when `where` is a key range): its cost grows with the result.
  int Count(sql::Link& conn, const Cond& where = {}) const;
  // Records the filter leaves out (0 without a filter), when its complement is a few
  // index lookups; none otherwise. With a kept total this counts without a walk.
  std::optional<qint64> CountRejected(sql::Link& conn) const;

  // The first `count` key fields equal to the boundary's.
  Cond EqualPrefix(const Row& boundary, std::size_t count) const;
  // The records after (or from) `boundary` in the order, as index ranges.
  std::vector<Cond> After(const Row& boundary, bool inclusive) const;
  // The records before `boundary`, as index ranges (read them descending).
  std::vector<Cond> Before(const Row& boundary) const;

 private:
  Row ToRow(const sql::Query& st) const;
  const QString& ReadText(const QString& where, bool descending) const;

  std::vector<store::Field> fields_;
  const store::Dialect* dialect_;
  QString selectList_;
  Order order_;
  std::optional<FilterSql> filter_;
  // The SELECT of Read for each condition text and direction: made once per order and filter.
  mutable QHash<QString, QString> texts_;
};

}  // namespace gardix::platform::db
