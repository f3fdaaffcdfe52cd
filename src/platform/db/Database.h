#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "gardix/Component.h"

namespace gardix::platform::db {

class TTable;
namespace store {
class StoreDriver;
}

// A named connection to a directory of tables ("STANDARD" driver, "PATH=" parameter).
class TDatabase : public gardix::TComponent {
  Q_OBJECT
 public:
  explicit TDatabase(QObject* owner = nullptr);
  ~TDatabase() override;

  QString DatabaseName() const { return databaseName_; }
  // Only while disconnected; registers the name with the session.
  void SetDatabaseName(const QString& name);
  QString DriverName() const { return driverName_; }
  void SetDriverName(const QString& name) { driverName_ = name; }

  // "NAME=value" lines; Params().Values("PATH") style access through ParamValue.
  QStringList& Params() { return params_; }
  const QStringList& Params() const { return params_; }
  QString ParamValue(const QString& name) const;  // case-insensitive name
  void SetParamValue(const QString& name, const QString& value);

  bool Connected() const { return connected_; }
  // Disconnecting closes every table open through this database.
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Engine handle for the Dbi* operations; raises EDatabaseError when not connected.
  TDatabase* Handle();
  // The store its tables are in, chosen when it connects (and again if its path
  // changed since), for its PATH, else the alias path, else the current directory;
  // raises EDatabaseError when not connected.
  const store::StoreDriver& Driver();

  // Datasets (tables) open through this database, in opening order.
  int DataSetCount() const { return static_cast<int>(dataSets_.size()); }
  TTable* DataSets(int index) const { return dataSets_.at(index); }

  // Made by the session for a table opened by alias or directory path.
  bool Temporary() const { return temporary_; }

  // Used by TTable.
  void AttachDataSet(TTable* table);
  void DetachDataSet(TTable* table);

 private:
  friend class TSession;
  // PATH, else the alias path, else the current directory, as given.
  QString Path() const;

  QString databaseName_;
  QString driverName_;
  QStringList params_;
  bool connected_ = false;
  QList<TTable*> dataSets_;
  bool temporary_ = false;
  bool closing_ = false;
  std::unique_ptr<store::StoreDriver> driver_;
  QString driverPath_;  // the Path() it was chosen for
};

}  // namespace gardix::platform::db
