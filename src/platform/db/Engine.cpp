/*
 * Puts a result-code interface over the store drivers. Each Dbi operation finds the driver through
 * its database handle and runs inside Guarded, which turns exceptions into a DbiStatus; Check
 * turns that status back into the exception. Create gets the session's passwords, while the
 * rebuild, key change and upgrade work only with what the caller passes.
 */
#include "platform/db/Engine.h"

#include <QDir>

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/store/Query.h"
#include "platform/db/store/StoreDriver.h"

namespace gardix::platform::db {

namespace {

// Runs an engine operation: its EDBEngineError becomes the result, which keeps the
// error itself for Check().
template <typename Fn>
DbiStatus Guarded(Fn&& fn) {
  // An engine error keeps its own code. Other standard exceptions become DBIERR_OSACCESS with
  // their message as the detail.
  try {
    fn();
    return {};
  } catch (const EDBEngineError& e) {
    return {e.ErrorCode(), std::current_exception()};
  } catch (const std::exception& e) {
    return {DBIERR_OSACCESS,
            std::make_exception_ptr(EDBEngineError(DBIERR_OSACCESS, QString::fromLocal8Bit(e.what())))};
  }
}

// Raises on a null or unconnected handle, so it is called inside Guarded.
const store::StoreDriver& DriverOf(hDBIDb db) {
  if (!db) sql::Fail(DBIERR_INVALIDPARAM, QStringLiteral("no database handle"));
  return db->Driver();
}

}  // namespace

DbiStatus DbiGetDirectory(hDBIDb db, bool /*useDefault*/, std::string& directory) {
  return Guarded([&] { directory = QDir::toNativeSeparators(DriverOf(db).Location()).toStdString(); });
}

DbiStatus DbiCreateTable(hDBIDb db, bool overwrite, const CRTblDesc& desc) {
  return Guarded([&] { DriverOf(db).Create(desc, overwrite, Session().Passwords()); });
}

DbiStatus DbiDoRestructure(hDBIDb db, int descCount, const CRTblDesc& desc, const char* saveAs,
                           const char* keyViolName, const char* problemsName, bool analyzeOnly) {
  return Guarded([&] {
    // A null pointer and an empty string both count as not given.
    const auto given = [](const char* s) { return s && *s; };
    if (descCount != 1 || given(saveAs) || given(keyViolName) || given(problemsName) || analyzeOnly)
      sql::Fail(DBIERR_INVALIDPARAM,
                QStringLiteral("only a rebuild of one table in place is supported (no save-as, "
                               "key-violation or problems table, no analysis)"));
    DriverOf(db).Rebuild(desc);
  });
}

DbiStatus DbiChangeTableKey(hDBIDb db, const std::string& tableName, const QByteArray& currentKey,
                            const QByteArray& newKey) {
  return Guarded([&] { DriverOf(db).ChangeKey(QString::fromStdString(tableName), currentKey, newKey); });
}

DbiStatus DbiUpgradeTable(hDBIDb db, const std::string& tableName, const QByteArray& key, bool& upgraded) {
  // Set before the guarded call, so a failed upgrade leaves false and not the caller's old value.
  upgraded = false;
  return Guarded([&] { upgraded = DriverOf(db).Upgrade(QString::fromStdString(tableName), key); });
}

void Check(const DbiStatus& result) {
  if (result.Error()) std::rethrow_exception(result.Error());
}

// Uses a store made for this one call and needs no TDatabase. Errors reach the caller as
// exceptions, not as a DbiStatus.
CRTblDesc ReadTableDescriptor(const QString& directory, const QString& tableName) {
  return store::ConnectStore(directory)->Describe(tableName, Session().Passwords());
}

}  // namespace gardix::platform::db
