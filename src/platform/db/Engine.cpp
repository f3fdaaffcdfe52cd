#include "platform/db/Engine.h"

#include <QDir>
#include <QFileInfo>

#include "platform/db/Database.h"
#include "platform/db/Rebuild.h"
#include "platform/db/Session.h"
#include "platform/db/Sql.h"
#include "platform/db/Store.h"

namespace gardix::platform::db {

namespace {

// Runs an engine operation: its EDBEngineError becomes the result code, and the
// detail stays behind for Check().
template <typename Fn>
DBIResult Guarded(Fn&& fn) {
  try {
    fn();
    sql::SetLastDetail({});
    return DBIERR_NONE;
  } catch (const EDBEngineError& e) {
    return e.ErrorCode();
  } catch (const std::exception& e) {
    sql::SetLastDetail(QString::fromLocal8Bit(e.what()));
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
    store::RebuildTable(PathOf(db, desc), desc, Session().Passwords());
  });
}

QString DbiErrorMessage(DBIResult code) {
  switch (code) {
    case DBIERR_NONE:
      return QStringLiteral("No error");
    case DBIERR_HEADERCORRUPT:
      return QStringLiteral("Not a table or damaged file");
    case DBIERR_KEYVIOL:
      return QStringLiteral("Key violation");
    case DBIERR_INVALIDPARAM:
      return QStringLiteral("Invalid parameter");
    case DBIERR_NOSUCHTABLE:
      return QStringLiteral("Table does not exist");
    case DBIERR_NOSUCHINDEX:
      return QStringLiteral("Index does not exist");
    case DBIERR_LOCKED:
      return QStringLiteral("Table busy");
    case DBIERR_RECCHANGED:
      return QStringLiteral("Record changed by another program");
    case DBIERR_NOTSUFFTABLERIGHTS:
      return QStringLiteral("Insufficient table rights");
    case DBIERR_INVALIDPASSWORD:
      return QStringLiteral("Wrong or missing table password");
    case DBIERR_OSACCESS:
      return QStringLiteral("Operating system error");
    case DBIERR_FILEEXISTS:
      return QStringLiteral("Table already exists");
    default:
      return QStringLiteral("Engine error 0x%1").arg(code, 4, 16, QLatin1Char('0'));
  }
}

void Check(DBIResult result) {
  if (result == DBIERR_NONE) return;
  const QString detail = sql::LastDetail();
  const QString base = DbiErrorMessage(result);
  throw EDBEngineError(result, detail.isEmpty() ? base : base + QStringLiteral(": ") + detail);
}

CRTblDesc ReadTableDescriptor(const QString& directory, const QString& tableName) {
  return store::OpenTableFile(store::TableFilePath(directory, tableName), Session().Passwords()).desc;
}

}  // namespace gardix::platform::db
