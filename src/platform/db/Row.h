#pragma once
#include <QVariant>
#include <vector>

namespace gardix::platform::db {

// One record as read: its row id and one value per field, in field order.
struct Row {
  qint64 rowid = 0;
  std::vector<QVariant> values;
};

// The table's cursor reads records in pages of this many; a grid's window in half pages.
inline constexpr int kPageRows = 64;

}  // namespace gardix::platform::db
