#include "platform/db/StoreDriver.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/Strings.h"
#include "platform/db/Rebuild.h"
#include "platform/db/ServerSchema.h"
#include "platform/db/ServerStore.h"
#include "platform/db/Sql.h"
#include "platform/db/Store.h"

namespace gardix::platform::db::store {

namespace {

using core::ToQString;

// "postgresql://..." or "postgres://...": the location names a server database.
bool IsServerUri(const QString& location) {
  return location.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
         location.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

// Tables as encrypted or plain files in a folder.
class FileDriver final : public StoreDriver {
 public:
  explicit FileDriver(const QString& folder) {
    folder_ = QDir::cleanPath(QDir(folder).absolutePath());
    if (!folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
  }

  QString Location() const override { return folder_; }
  bool HasFolder() const override { return true; }
  QString TablePath(const QString& tableName) const override { return TableFilePath(folder_, tableName); }
  QString TableInOtherCase(const QString& tableName) const override {
    return TableFileInOtherCase(folder_, tableName);
  }

  std::unique_ptr<TableHandle> Open(const QString& tableName, const QList<QByteArray>& keys) const override {
    return FileHandle(OpenTableFile(TablePath(tableName), keys));
  }

  CRTblDesc Describe(const QString& tableName, const QList<QByteArray>& keys) const override {
    return OpenTableFile(TablePath(tableName), keys).desc;
  }

  void Create(const CRTblDesc& desc, bool overwrite, const QList<QByteArray>& /*keys*/) const override {
    const QString path = TablePath(ToQString(desc.szTblName));
    const CRTblDesc normalized = Normalized(desc);
    if (!overwrite && QFileInfo::exists(path))
      sql::Fail(DBIERR_FILEEXISTS, QStringLiteral("%1 already exists").arg(path));
    CreateTableFile(path, normalized, overwrite);
  }

  void Rebuild(const CRTblDesc& request) const override {
    RebuildTable(TablePath(ToQString(request.szTblName)), request, KeyOf(request));
  }

  void ChangeKey(const QString& tableName, const QByteArray& currentKey, const QByteArray& newKey) const override {
    ChangeTableKey(TablePath(tableName), currentKey, newKey);
  }

  bool Upgrade(const QString& tableName, const QByteArray& key) const override {
    return UpgradeTableFormat(TablePath(tableName), key);
  }

 private:
  QString folder_;
};

// Tables on a PostgreSQL server; the table password is the server role's.
class ServerDriver final : public StoreDriver {
 public:
  explicit ServerDriver(QString uri) : uri_(std::move(uri)) {}

  QString Location() const override { return uri_; }
  bool HasFolder() const override { return false; }
  QString TablePath(const QString& tableName) const override { return server::Where(uri_, tableName); }
  // Quoted names: "USERS" and "users" are two tables, as a host names them.
  QString TableInOtherCase(const QString&) const override { return QString(); }

  std::unique_ptr<TableHandle> Open(const QString& tableName, const QList<QByteArray>& keys) const override {
    return server::OpenTable(uri_, tableName, keys);
  }

  CRTblDesc Describe(const QString& tableName, const QList<QByteArray>& keys) const override {
    return server::ReadDescriptor(uri_, tableName, keys);
  }

  void Create(const CRTblDesc& desc, bool overwrite, const QList<QByteArray>& keys) const override {
    server::CreateTable(uri_, Normalized(desc), overwrite, desc.bProtected ? QList<QByteArray>{KeyOf(desc)} : keys);
  }

  void Rebuild(const CRTblDesc& request) const override { server::RebuildTable(uri_, request, KeyOf(request)); }

  void ChangeKey(const QString&, const QByteArray&, const QByteArray&) const override {
    sql::Fail(DBIERR_INVALIDPARAM, QStringLiteral("a server table has no key of its own: its password is the "
                                                  "server role's, which the server's administrator changes"));
  }

  bool Upgrade(const QString&, const QByteArray&) const override {
    sql::Fail(DBIERR_INVALIDPARAM, QStringLiteral("a server table has no file format to upgrade"));
  }

 private:
  QString uri_;
};

}  // namespace

std::unique_ptr<StoreDriver> ConnectStore(const QString& location) {
  if (IsServerUri(location)) return std::make_unique<ServerDriver>(location);
  return std::make_unique<FileDriver>(location);
}

}  // namespace gardix::platform::db::store
