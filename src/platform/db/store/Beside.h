#pragma once
// The further tables that the layers above keep beside a table's records: in the same
// store, read and written on the table's own connection (docs/formats.md, "9. Tables
// beside the records"). The records table's order, filter and position are not touched.
#include <QString>
#include <optional>

#include "platform/db/store/Query.h"
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db::store {

class Beside {
 public:
  Beside(sql::Link& link, TableHandle& table) : link_(link), table_(table) {}

  sql::Link& Link() { return link_; }
  // The table under `suffix` (a short lower-case word), quoted for SQL.
  QString Name(const QString& suffix) const { return table_.Spelling().Beside(suffix); }
  bool Has(const QString& suffix) { return table_.HasBeside(link_, suffix); }
  // See TableHandle::ClockMs.
  std::optional<qint64> ClockMs() { return table_.ClockMs(link_); }
  // See TableHandle::SerializeBeside: appends that must follow each other.
  void Serialize(const QString& suffix) { table_.SerializeBeside(link_, suffix); }

 private:
  sql::Link& link_;
  TableHandle& table_;
};

}  // namespace gardix::platform::db::store
