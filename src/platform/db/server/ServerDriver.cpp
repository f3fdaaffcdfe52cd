#include "platform/db/server/ServerDriver.h"

#include "platform/db/Errors.h"
#include "platform/db/server/ServerConnection.h"
#include "platform/db/server/ServerSchema.h"
#include "platform/db/server/ServerStore.h"
#include "platform/db/store/Fields.h"
#include "platform/db/store/Query.h"

namespace gardix::platform::db::store {

namespace {

// Tables on a PostgreSQL server; the table password is the server role's.
class ServerDriver final : public StoreDriver {
 public:
  explicit ServerDriver(QString uri) : uri_(std::move(uri)) {}

  // The role's password protects every table; there is no folder and no file format.
  bool HasFeature(Feature) const override { return false; }
  Place Where() const override { return Place::Server; }

  QString Location() const override { return uri_; }
  bool OpenToTampering() const override { return server::OpenToTampering(uri_); }
  // The database is the server administrator's to make.
  LocationState StateOfLocation() const override { return LocationState::Ready; }
  bool CreateLocation() const override { return true; }

  QString TablePath(const QString& tableName) const override { return server::Where(uri_, tableName); }
  // Quoted names: "USERS" and "users" are two tables, as a host names them.
  QString TableInOtherCase(const QString&) const override { return QString(); }
  // Checked as the table is made: the refusal names the server's rule.
  std::optional<NameLength> NameTooLong(const QString&) const override { return std::nullopt; }

  std::optional<KeyFit> TryKey(const QString& tableName, const QByteArray& key) const override {
    try {
      server::OpenTable(uri_, tableName, key.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{key});
    } catch (const EDBEngineError& e) {
      if (e.ErrorCode() == DBIERR_NOSUCHTABLE) return std::nullopt;
      throw;
    }
    return KeyFit{key, false};
  }

  // None given out: a table made on the server stays there, for its administrator to drop.
  std::optional<quint64> TableIdentity(const QString&) const override { return std::nullopt; }
  void Discard(const QString&, quint64) const override {
    sql::Fail(DBIERR_INVALIDPARAM, QStringLiteral("a server table has no identity to be removed by"));
  }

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

std::unique_ptr<StoreDriver> MakeServerDriver(const QString& uri) { return std::make_unique<ServerDriver>(uri); }

}  // namespace gardix::platform::db::store
