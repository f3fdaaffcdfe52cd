/*
 * Puts one driver interface over two kinds of storage, chosen by the location text: a PostgreSQL
 * URI gives the server driver, other text a folder of table files. The drivers hold only their
 * location, and operations on a table open it anew from its name, so no connection is shared
 * between calls. Differences show in the answers: the file driver offers keys, upgrades and file
 * identities, while the server driver declines them or raises INVALIDPARAM. Both normalize a
 * descriptor before creating a table from it.
 */
#include "platform/db/StoreDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/core/Strings.h"
#include "platform/db/Errors.h"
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
  explicit FileDriver(const QString& folder) : given_(folder) {
    // Made absolute and cleaned, then ended with one slash: "data/../tables" under /srv becomes
    // "/srv/tables/". The root is already "/" and gets no second slash.
    folder_ = QDir::cleanPath(QDir(folder).absolutePath());
    if (!folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
  }

  bool HasFeature(Feature feature) const override {
    switch (feature) {
      case Feature::TableKey:
      case Feature::FormatUpgrade:
      case Feature::CreateLocation:
      case Feature::FamilyFiles: return true;
    }
    // A feature not listed above counts as absent.
    return false;
  }
  Place Where() const override { return Place::Folder; }

  QString Location() const override { return folder_; }
  // The folder as it was given: the user's own text is what gets checked and made.
  LocationState StateOfLocation() const override {
    const QFileInfo folder(given_);
    if (folder.isDir()) return LocationState::Ready;
    // Blocked means that something other than a folder has the name, so creating the folder could
    // not succeed.
    return folder.exists() ? LocationState::Blocked : LocationState::Missing;
  }
  bool CreateLocation() const override { return QDir().mkpath(given_); }

  QString TablePath(const QString& tableName) const override { return TableFilePath(folder_, tableName); }
  QString TableInOtherCase(const QString& tableName) const override {
    return TableFileInOtherCase(folder_, tableName);
  }
  // Counted as the file's name, ".DB" included where it is added.
  std::optional<NameLength> NameTooLong(const QString& tableName) const override {
    const bool withExtension = !QFileInfo(tableName).suffix().isEmpty();
    // The limit applies to encoded bytes, not characters: "USERS" counts as 8 with its extension,
    // and in UTF-8 a letter such as Ü counts as two. A name exactly at the limit is accepted.
    const qsizetype bytes = QFile::encodeName(withExtension ? tableName : tableName + QStringLiteral(".DB")).size();
    if (bytes <= kMaxTableFileNameBytes) return std::nullopt;
    return NameLength{bytes, kMaxTableFileNameBytes};
  }

  std::optional<KeyFit> TryKey(const QString& tableName, const QByteArray& key) const override {
    const QString path = TablePath(tableName);
    // An empty result means there is no such table. A key that does not fit is not a result but
    // the INVALIDPASSWORD error from OpenTableFile.
    if (!QFileInfo::exists(path)) return std::nullopt;
    const OpenedTable opened = OpenTableFile(path, key.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{key});
    // The key returned is the one that was needed: a plain file gives an empty key even when the
    // caller passed one.
    return KeyFit{opened.key, opened.format == sql::CipherFormat::Version3};
  }

  std::optional<quint64> TableIdentity(const QString& tableName) const override {
    // A missing file gives the value 0, not an empty optional, and Discard does nothing for 0.
    return FileId(TablePath(tableName));
  }

  void Discard(const QString& tableName, quint64 identity) const override {
    const QString path = TablePath(tableName);
    // Removes the file only if it is still the one the caller identified; a table since rebuilt or
    // replaced under the same name has another identity and stays.
    if (identity == 0 || FileId(path) != identity) return;
    // The journal goes first. Left alone beside a later table of that name, SQLite could take it
    // for an unfinished transaction and roll it back into that table.
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path);
  }

  std::unique_ptr<TableHandle> Open(const QString& tableName, const QList<QByteArray>& keys) const override {
    return FileHandle(OpenTableFile(TablePath(tableName), keys));
  }

  CRTblDesc Describe(const QString& tableName, const QList<QByteArray>& keys) const override {
    return OpenTableFile(TablePath(tableName), keys).desc;
  }

  // The known keys are not used: a new file's key comes from the descriptor itself.
  void Create(const CRTblDesc& desc, bool overwrite, const QList<QByteArray>& /*keys*/) const override {
    const QString path = TablePath(ToQString(desc.szTblName));
    const CRTblDesc normalized = Normalized(desc);
    // An early answer that saves building the file. The binding test is the link() in
    // CreateTableFile, which also catches a table made after this line.
    if (!overwrite && QFileInfo::exists(path))
      sql::Fail(DBIERR_FILEEXISTS, QStringLiteral("%1 already exists").arg(path));
    CreateTableFile(path, normalized, overwrite);
  }

  void Rebuild(const CRTblDesc& request) const override {
    // The password in the request is the key passed on; a request not marked as protected passes
    // an empty one.
    RebuildTable(TablePath(ToQString(request.szTblName)), request, KeyOf(request));
  }

  void ChangeKey(const QString& tableName, const QByteArray& currentKey, const QByteArray& newKey) const override {
    ChangeTableKey(TablePath(tableName), currentKey, newKey);
  }

  bool Upgrade(const QString& tableName, const QByteArray& key) const override {
    return UpgradeTableFormat(TablePath(tableName), key);
  }

 private:
  QString given_;
  QString folder_;
};

// Tables on a PostgreSQL server; the table password is the server role's.
class ServerDriver final : public StoreDriver {
 public:
  explicit ServerDriver(QString uri) : uri_(std::move(uri)) {}

  // The role's password protects every table; there is no folder and no file format.
  bool HasFeature(Feature) const override { return false; }
  // Inside this class the name Where means this method, so the function that words a table's
  // location is called as server::Where.
  Place Where() const override { return Place::Server; }

  QString Location() const override { return uri_; }
  // The database is the server administrator's to make.
  LocationState StateOfLocation() const override { return LocationState::Ready; }
  // Nothing is made: the location already counts as ready, so a caller that asks anyway can go on.
  bool CreateLocation() const override { return true; }

  // A description for messages, not a path that can be opened.
  QString TablePath(const QString& tableName) const override { return server::Where(uri_, tableName); }
  // Quoted names: "USERS" and "users" are two tables, as a host names them.
  QString TableInOtherCase(const QString&) const override { return QString(); }
  // Checked as the table is made: the refusal names the server's rule.
  std::optional<NameLength> NameTooLong(const QString&) const override { return std::nullopt; }

  std::optional<KeyFit> TryKey(const QString& tableName, const QByteArray& key) const override {
    try {
      // The handle is dropped at once, which closes the connection; only whether opening succeeds
      // matters. A missing table becomes an empty result, and a refused password passes on as an
      // error.
      server::OpenTable(uri_, tableName, key.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{key});
    } catch (const EDBEngineError& e) {
      if (e.ErrorCode() == DBIERR_NOSUCHTABLE) return std::nullopt;
      throw;
    }
    // The key comes back as given, unlike the file driver's answer, and there is no older format
    // to report.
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
    // A protected descriptor connects with its own password alone, so a wrong one fails instead of
    // being covered by another known key. An unprotected one uses the known keys.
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
  // Neither driver opens or connects to anything here, so a wrong location shows only when a later
  // call uses it.
  if (IsServerUri(location)) return std::make_unique<ServerDriver>(location);
  return std::make_unique<FileDriver>(location);
}

}  // namespace gardix::platform::db::store
