#pragma once
// Filter expressions: `[Field] op value` comparisons (op: = <> < > <= >=; value: a
// quoted text with '' for a quote, or a number) joined by AND / OR (AND binds
// tighter), with parentheses. They become SQL with bound values, never pasted text.
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

#include "platform/db/store/Fields.h"

namespace gardix::platform::db {

struct FilterSql {
  QString where;  // a parenthesized SQL condition
  QList<QVariant> params;
  // The records the filter leaves out, with the same values, when that is a few
  // index lookups: for a filter of "<>" comparisons joined by AND (none otherwise).
  QString rejected;
};

// Raises EDatabaseError naming what is wrong and where.
FilterSql ParseFilter(const QString& text, const std::vector<store::Field>& fields);

}  // namespace gardix::platform::db
