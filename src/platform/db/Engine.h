#pragma once
// The engine's three table operations, on the handle of a connected TDatabase.
#include <QByteArray>
#include <exception>
#include <string>

#include "platform/db/Errors.h"
#include "platform/db/TableDesc.h"

namespace gardix::platform::db {

class TDatabase;
using hDBIDb = TDatabase*;

// An engine operation's result: compares as its code, and keeps the error that gave
// it, so that Check raises that error whole (the server's SQLSTATE with it).
class DbiStatus {
 public:
  DbiStatus() = default;
  DbiStatus(DBIResult code, std::exception_ptr error) : code_(code), error_(std::move(error)) {}
  operator DBIResult() const { return code_; }  // NOLINT: the design's calls return codes
  const std::exception_ptr& Error() const { return error_; }

 private:
  DBIResult code_ = DBIERR_NONE;
  std::exception_ptr error_;
};

// The database's directory, a full path ending in a separator.
DbiStatus DbiGetDirectory(hDBIDb db, bool useDefault, std::string& directory);

// Creates the table file from the descriptor: DBIERR_NONE, or DBIERR_FILEEXISTS
// when the file is there (and overwrite is false); other failures as their code.
DbiStatus DbiCreateTable(hDBIDb db, bool overwrite, const CRTblDesc& desc);

// Rebuilds an existing table to the descriptor keeping every record: the indexes
// are made anew and the file packed. iFldCount 0 keeps the existing fields. The
// table is opened with the descriptor's password only (bProtected/szPassword; none
// for a plain table), never with one the session knows, and its protection stays:
// any other password is DBIERR_INVALIDPASSWORD. In place and atomic: other programs
// see a schema change, and on failure the file is as it was.
DbiStatus DbiDoRestructure(hDBIDb db, int descCount, const CRTblDesc& desc,
                           const char* saveAs, const char* keyViolName, const char* problemsName,
                           bool analyzeOnly);

// Adds, changes or removes a table's encryption. Opens the table with currentKey only (empty: a plain file);
// anything else is DBIERR_INVALIDPASSWORD and the file is untouched. Atomic.
DbiStatus DbiChangeTableKey(hDBIDb db, const std::string& tableName, const QByteArray& currentKey,
                            const QByteArray& newKey);
// Rewrites an encrypted table kept in SQLCipher 3's settings with the current ones, opened
// with `key` only; `upgraded` tells whether there was anything to do. Atomic.
DbiStatus DbiUpgradeTable(hDBIDb db, const std::string& tableName, const QByteArray& key, bool& upgraded);

// Raises the failure's own EDBEngineError for a non-zero result (the usual Check()).
void Check(const DbiStatus& result);

// The descriptor kept inside an existing table file (for tests and tools).
CRTblDesc ReadTableDescriptor(const QString& directory, const QString& tableName);

}  // namespace gardix::platform::db
