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

  // The text of field `name` before and after the write; empty where there is none.
  QString Before(const QString& name) const { return TextOf(before, name); }
  QString After(const QString& name) const { return TextOf(after, name); }

 private:
  QString TextOf(const std::vector<QVariant>& values, const QString& name) const {
    for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
      if (fields[i] == name) return values[i].toString();
    }
    return {};
  }
};

using WriteHook = std::function<void(Beside&, const RecordWrite&)>;

}  // namespace gardix::platform::db::store
