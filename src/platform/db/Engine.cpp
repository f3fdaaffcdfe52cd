#include "platform/db/Engine.h"

#include <QDir>
#include <QFileInfo>

#include "platform/db/Database.h"
#include "platform/db/Rebuild.h"
#include "platform/db/ServerStore.h"
#include "platform/db/Session.h"
#include "platform/db/Sql.h"
#include "platform/db/Store.h"

namespace gardix::platform::db {

namespace {

// Runs an engine operation: its EDBEngineError becomes the result code, and the
// detail stays with the session for Check().
template <typename Fn>
DBIResult Guarded(Fn&& fn) {
  try {
    fn();
    Session().SetLastErrorDetail({});
    return DBIERR_NONE;
  } catch (const EDBEngineError& e) {
    Session().SetLastErrorDetail(e.Detail());
    return e.ErrorCode();
  } catch (const std::exception& e) {
    Session().SetLastErrorDetail(QString::fromLocal8Bit(e.what()));
    return DBIERR_OSACCESS;
  }
}

QString DirectoryOf(hDBIDb db) {
  if (!db) sql::Fail(DBIERR_INVALIDPARAM, QStringLiteral("no database handle"));
  return db->Directory();
}

QString PathOf(hDBIDb db, const CRTblDesc& desc) {
  return store::TableFilePath(DirectoryOf(db), QString::fromStdString(desc.szTblName));
}

}  // namespace

DBIResult DbiGetDirectory(hDBIDb db, bool /*useDefault*/, std::string& directory) {
  return Guarded([&] { directory = QDir::toNativeSeparators(DirectoryOf(db)).toStdString(); });
}

DBIResult DbiCreateTable(hDBIDb db, bool overwrite, const CRTblDesc& desc) {
  return Guarded([&] {
    if (const QString dir = DirectoryOf(db); server::IsServerUri(dir)) {
      const QList<QByteArray> keys = desc.bProtected ? QList<QByteArray>{store::KeyOf(desc)} : Session().Passwords();
      return server::CreateTable(dir, store::Normalized(desc), overwrite, keys);
    }
    const QString path = PathOf(db, desc);
    const CRTblDesc normalized = store::Normalized(desc);
    if (!overwrite && QFileInfo::exists(path))
      sql::Fail(DBIERR_FILEEXISTS, QStringLiteral("%1 already exists").arg(path));
    store::CreateTableFile(path, normalized, overwrite);
  });
}

DBIResult DbiDoRestructure(hDBIDb db, int descCount, const CRTblDesc& desc, const char* saveAs,
                           const char* keyViolName, const char* problemsName, bool analyzeOnly) {
  return Guarded([&] {
    const auto given = [](const char* s) { return s && *s; };
    if (descCount != 1 || given(saveAs) || given(keyViolName) || given(problemsName) || analyzeOnly)
      sql::Fail(DBIERR_INVALIDPARAM,
                QStringLiteral("only a rebuild of one table in place is supported (no save-as, "
                               "key-violation or problems table, no analysis)"));
    if (const QString dir = DirectoryOf(db); server::IsServerUri(dir))
      return server::RebuildTable(dir, desc, store::KeyOf(desc));
    store::RebuildTable(PathOf(db, desc), desc, store::KeyOf(desc));
  });
}

DBIResult DbiChangeTableKey(hDBIDb db, const std::string& tableName, const QByteArray& currentKey,
                            const QByteArray& newKey) {
  return Guarded([&] {
    if (server::IsServerUri(DirectoryOf(db)))
      sql::Fail(DBIERR_INVALIDPARAM, QStringLiteral("a server table has no key of its own: its password is the "
                                                    "server role's, which the server's administrator changes"));
    store::ChangeTableKey(store::TableFilePath(DirectoryOf(db), QString::fromStdString(tableName)), currentKey,
                          newKey);
  });
}

DBIResult DbiUpgradeTable(hDBIDb db, const std::string& tableName, const QByteArray& key, bool& upgraded) {
  upgraded = false;
  return Guarded([&] {
    if (server::IsServerUri(DirectoryOf(db)))
      sql::Fail(DBIERR_INVALIDPARAM, QStringLiteral("a server table has no file format to upgrade"));
    upgraded = store::UpgradeTableFormat(store::TableFilePath(DirectoryOf(db), QString::fromStdString(tableName)), key);
  });
}

void Check(DBIResult result) {
  if (result != DBIERR_NONE) throw EDBEngineError(result, Session().LastErrorDetail());
}

CRTblDesc ReadTableDescriptor(const QString& directory, const QString& tableName) {
  if (server::IsServerUri(directory)) return server::ReadDescriptor(directory, tableName, Session().Passwords());
  return store::OpenTableFile(store::TableFilePath(directory, tableName), Session().Passwords()).desc;
}

}  // namespace gardix::platform::db
