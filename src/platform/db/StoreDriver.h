#pragma once
// One driver object per store backend, behind one interface: the database chooses its
// driver once, from its path or URI, and the engine, the table and the setup program
// call the driver instead of asking which store they are on.
//
// A third store (say another SQL server through Qt's SQL drivers) is one new class
// here: a StoreDriver for its locations, a store::TableHandle for its open tables
// (with a Dialect for its SQL spelling), and one line in ConnectStore that recognises
// its locations. Nothing above platform/db changes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "platform/db/TableDesc.h"
#include "platform/db/TableHandle.h"

namespace gardix::platform::db::store {

class StoreDriver {
 public:
  virtual ~StoreDriver() = default;

  // The location as this store spells it: an absolute folder with a trailing
  // separator, or a connection URI as given.
  virtual QString Location() const = 0;
  // Tables are files in a folder: the setup program makes and checks the folder, and
  // cleans the files a rebuild leaves beside a table.
  virtual bool HasFolder() const = 0;
  // What names table `tableName` in messages and existence checks: its file's path,
  // or the table on the server.
  virtual QString TablePath(const QString& tableName) const = 0;
  // An existing table whose name differs from `tableName` only in letter case, named as
  // it is here, when none has exactly that name; else empty. Files answer it: a second
  // file beside the first is a table its programs never open. A store whose names keep
  // their case answers empty.
  virtual QString TableInOtherCase(const QString& tableName) const = 0;

  // Opens a table with the first of `keys` that opens it (see docs/formats.md).
  virtual std::unique_ptr<TableHandle> Open(const QString& tableName, const QList<QByteArray>& keys) const = 0;
  // The descriptor an existing table was made with.
  virtual CRTblDesc Describe(const QString& tableName, const QList<QByteArray>& keys) const = 0;
  // Creates a table from a descriptor; FILEEXISTS when it is there and `overwrite` is
  // false. `keys` are the ones known for connecting when the descriptor gives none.
  virtual void Create(const CRTblDesc& desc, bool overwrite, const QList<QByteArray>& keys) const = 0;
  // Rebuilds a table to `request` in place, keeping every record; atomic.
  virtual void Rebuild(const CRTblDesc& request) const = 0;
  // Adds, changes or removes a table's own key (INVALIDPARAM where the store keeps none).
  virtual void ChangeKey(const QString& tableName, const QByteArray& currentKey, const QByteArray& newKey) const = 0;
  // Rewrites a table kept in an older storage format in the current one; false when it
  // already is (INVALIDPARAM where the store has no format of its own).
  virtual bool Upgrade(const QString& tableName, const QByteArray& key) const = 0;
};

// The driver for a location: the one place that tells the stores apart.
std::unique_ptr<StoreDriver> ConnectStore(const QString& location);

}  // namespace gardix::platform::db::store
