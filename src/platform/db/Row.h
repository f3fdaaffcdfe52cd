#pragma once
#include <QVariant>
#include <vector>

namespace gardix::platform::db {

// One record as read: its row id and one value per field, in field order.
struct Row {
  qint64 rowid = 0;
  std::vector<QVariant> values;
};

// Records are read in pages of this many, by the table's cursor and by grids alike.
inline constexpr int kPageRows = 64;

}  // namespace gardix::platform::db
