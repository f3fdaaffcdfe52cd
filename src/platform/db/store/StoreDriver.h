#pragma once
// One driver object per store backend, behind one interface: the database chooses its
// driver once, from its path or URI, and the engine, the table and the setup program
// call the driver instead of asking which store they are on.
//
// A third store (say another SQL server through Qt's SQL drivers) is one new folder
// beside file/ and server/: a StoreDriver for its locations, a store::TableHandle for
// its open tables (with a Dialect for its SQL spelling), and one line in ConnectStore
// (platform/db/Stores.cpp) that recognises its locations. Nothing above platform/db changes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "platform/db/TableDesc.h"
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db::store {

// What a store offers beyond what every store does, asked as QSqlDriver::hasFeature is:
// a caller asks for what it needs, never which store it is on.
enum class Feature {
  // A table is protected by a key of its own, the table password (docs/formats.md): one
  // made without it is open to every program, one opened without it may be waiting for
  // it, and it changes only by ChangeKey. Without this feature the store's own
  // credentials protect every table (a server role's password, or libpq's own sources).
  TableKey,
  // A table may be kept in an older storage format, which Upgrade converts.
  FormatUpgrade,
  // The location may not be there yet, and is made on request (CreateLocation).
  CreateLocation,
  // An older engine's files may sit beside a table under its name (index and validity
  // files); a rebuild leaves them stale.
  FamilyFiles,
};

// Where a store keeps its tables, for the wording of messages: files in a folder, or
// tables on a server, whose own reason tells what an error's code alone does not.
enum class Place { Folder, Server };

// The location before anything is made there.
enum class LocationState { Ready, Missing, Blocked /* something else holds its name */ };

// A table name longer than the store's names may be, in bytes as the store counts them.
struct NameLength {
  qsizetype bytes = 0;
  qsizetype limit = 0;
};

// How an existing table took a key.
struct KeyFit {
  QByteArray key;            // the key that opened it: empty when it has none
  bool olderFormat = false;  // kept in an older storage format (see Upgrade)
};

class StoreDriver {
 public:
  virtual ~StoreDriver() = default;

  virtual bool HasFeature(Feature feature) const = 0;
  virtual Place Where() const = 0;

  // The location as this store spells it: an absolute folder with a trailing
  // separator, or a connection URI as given.
  virtual QString Location() const = 0;
  // Whether the way to the location could be read or changed by someone in between (a
  // server on another machine reached without its certificate checked), for a warning.
  virtual bool OpenToTampering() const { return false; }
  virtual LocationState StateOfLocation() const = 0;
  // Makes the location and whatever is missing above it; false when it cannot be made.
  virtual bool CreateLocation() const = 0;

  // What names table `tableName` in messages and existence checks: its file's path,
  // or the table on the server.
  virtual QString TablePath(const QString& tableName) const = 0;
  // An existing table whose name differs from `tableName` only in letter case, named as
  // it is here, when none has exactly that name; else empty. Files answer it: a second
  // file beside the first is a table its programs never open. A store whose names keep
  // their case answers empty.
  virtual QString TableInOtherCase(const QString& tableName) const = 0;
  // Set when `tableName` is longer than the store's names may be. A store that checks its
  // names only as it makes a table (and then names its rule itself) answers none.
  virtual std::optional<NameLength> NameTooLong(const QString& tableName) const = 0;

  // Opens an existing table with `key` alone (empty: with none, or with the store's own
  // credentials). None when there is no such table; INVALIDPASSWORD when `key` does not
  // open it. Nothing is changed.
  virtual std::optional<KeyFit> TryKey(const QString& tableName, const QByteArray& key) const = 0;
  // Identity of table `tableName` as it is now (0: there is none), so that a caller can
  // tell a table it made from one made in its place. None where the store keeps no such
  // identity; its callers never remove a table then.
  virtual std::optional<quint64> TableIdentity(const QString& tableName) const = 0;
  // Removes table `tableName` if it is still the one with `identity`: the undo of a
  // creation whose next step failed.
  virtual void Discard(const QString& tableName, quint64 identity) const = 0;

  // Opens a table with the first of `keys` that opens it (see docs/formats.md).
  virtual std::unique_ptr<TableHandle> Open(const QString& tableName, const QList<QByteArray>& keys) const = 0;
  // The descriptor an existing table was made with.
  virtual CRTblDesc Describe(const QString& tableName, const QList<QByteArray>& keys) const = 0;
  // Creates a table from a descriptor; FILEEXISTS when it is there and `overwrite` is
  // false. `keys` are the ones known for connecting when the descriptor gives none.
  virtual void Create(const CRTblDesc& desc, bool overwrite, const QList<QByteArray>& keys) const = 0;
  // Rebuilds a table to `request` in place, keeping every record; atomic.
  virtual void Rebuild(const CRTblDesc& request) const = 0;
  // Adds, changes or removes a table's own key (INVALIDPARAM without Feature::TableKey).
  virtual void ChangeKey(const QString& tableName, const QByteArray& currentKey, const QByteArray& newKey) const = 0;
  // Rewrites a table kept in an older storage format in the current one; false when it
  // already is (INVALIDPARAM without Feature::FormatUpgrade).
  virtual bool Upgrade(const QString& tableName, const QByteArray& key) const = 0;
};

// The driver for a location (in Stores.cpp, the one place that tells the stores apart).
std::unique_ptr<StoreDriver> ConnectStore(const QString& location);

}  // namespace gardix::platform::db::store
