#pragma once
#include "gardix/Component.h"

namespace gardix::platform::db {

class TTable;

// Links data-aware controls to a table and relays its notifications.
class TDataSource : public gardix::TComponent {
  Q_OBJECT
 public:
  explicit TDataSource(QObject* owner = nullptr);
  ~TDataSource() override;

  TTable* DataSet() const { return dataSet_; }
  void SetDataSet(TTable* table);

 signals:
  // The current record moved or its values changed (also after Open/Close/Refresh).
  void DataChange();
  // Browse/Edit/Insert/Inactive changed.
  void StateChange();
  // A Post is about to write: controls put their pending text into the fields now.
  void UpdateData();

 private:
  friend class TTable;
  TTable* dataSet_ = nullptr;
};

}  // namespace gardix::platform::db
