/*
 * Holds a connection's state, its parameter lines and the tables open through it, and picks the
 * store that serves them. Connecting sets the flag and asks Driver() for the store. Driver()
 * compares the path on every call, so a changed PATH or alias brings a new store. Disconnecting
 * closes the tables first and drops the store last.
 */
#include "platform/db/Database.h"

#include <QDir>

#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/store/StoreDriver.h"
#include "platform/db/Table.h"

namespace gardix::platform::db {

TDatabase::TDatabase(QObject* owner) : gardix::TComponent(owner) { Session().RegisterDatabase(this); }

TDatabase::~TDatabase() {
  try {
    SetConnected(false);
  } catch (...) {  // a destructor reports nothing
  }
  Session().UnregisterDatabase(this);
}

void TDatabase::SetDatabaseName(const QString& name) {
  if (name == databaseName_) return;
  if (connected_) throw EDatabaseError(QStringLiteral("Cannot rename the connected database %1").arg(databaseName_));
  databaseName_ = name;
}

QString TDatabase::ParamValue(const QString& name) const {
  for (const QString& line : params_) {
    // The first "=" ends the name, so "PATH=/a=b" gives "/a=b". The name is trimmed, the value is
    // not, and the first matching line wins.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return {};
}

void TDatabase::SetParamValue(const QString& name, const QString& value) {
  const QString line = name + QLatin1Char('=') + value;
  for (QString& existing : params_) {
    const qsizetype eq = existing.indexOf(QLatin1Char('='));
    if (eq >= 0 && existing.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
      existing = line;
      return;
    }
  }
  params_.append(line);
}

void TDatabase::SetConnected(bool connected) {
  if (connected == connected_) return;
  if (connected) {
    // Must come before Driver(), whose Handle() raises while the flag is false.
    connected_ = true;  // the directory need not exist yet: opening a table there fails
    Driver();
    return;
  }
  closing_ = true;
  try {
    // A copy, so that DetachDataSet may shrink dataSets_ while the loop runs.
    const QList<TTable*> open = dataSets_;
    for (TTable* table : open) table->Close();
  } catch (...) {
    closing_ = false;
    throw;
  }
  closing_ = false;
  connected_ = false;
  driver_.reset();
}

QString TDatabase::Path() const {
  QString path = ParamValue(QStringLiteral("PATH"));
  if (path.isEmpty() && Session().IsAlias(databaseName_)) path = Session().AliasPath(databaseName_);
  if (path.isEmpty()) path = QDir::currentPath();
  return path;
}

const store::StoreDriver& TDatabase::Driver() {
  Handle();
  // Replacing the store destroys the one before it: a reference returned earlier is good only
  // until the path changes or the database disconnects.
  if (const QString path = Path(); !driver_ || path != driverPath_) {
    driver_ = store::ConnectStore(path);
    driverPath_ = path;
  }
  return *driver_;
}

TDatabase* TDatabase::Handle() {
  if (!connected_) throw EDatabaseError(QStringLiteral("Database %1 is not connected").arg(databaseName_));
  return this;
}

void TDatabase::AttachDataSet(TTable* table) {
  if (!dataSets_.contains(table)) dataSets_.append(table);
}

void TDatabase::DetachDataSet(TTable* table) { dataSets_.removeAll(table); }

}  // namespace gardix::platform::db
