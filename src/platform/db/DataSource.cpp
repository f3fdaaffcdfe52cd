/*
 * Moves a source from one table to another: the old table lets go before the new one attaches, and
 * listeners are told last, once DataSet() is current.
 */
#include "platform/db/DataSource.h"

#include "platform/db/Table.h"

namespace gardix::platform::db {

TDataSource::TDataSource(QObject* owner) : gardix::TComponent(owner) {}

TDataSource::~TDataSource() {
  if (dataSet_) dataSet_->DetachDataSource(this);
}

void TDataSource::SetDataSet(TTable* table) {
  if (table == dataSet_) return;
  if (dataSet_) dataSet_->DetachDataSource(this);
  dataSet_ = table;
  if (dataSet_) dataSet_->AttachDataSource(this);
  emit StateChange();
  emit DataChange();
}

}  // namespace gardix::platform::db
