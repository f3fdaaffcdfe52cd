#pragma once
// What a post or a delete wrote to the records, for a hook that writes beside them
// (store::Beside) in the same transaction: both are committed, or neither.
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "platform/db/store/Beside.h"

namespace gardix::platform::db::store {

struct RecordWrite {
  enum class Kind { Insert, Update, Delete };
  Kind kind = Kind::Insert;
  std::vector<QString> fields;   // the field names, in the table's order
  std::vector<QVariant> before;  // the stored record: empty for an insert
  std::vector<QVariant> after;   // what was written: empty for a delete
};

using WriteHook = std::function<void(Beside&, const RecordWrite&)>;

}  // namespace gardix::platform::db::store
