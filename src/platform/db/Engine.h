#pragma once
// The engine's three table operations, on the handle of a connected TDatabase.
#include <string>

#include "platform/db/Errors.h"
#include "platform/db/TableDesc.h"

namespace gardix::platform::db {

class TDatabase;
using hDBIDb = TDatabase*;

// The database's directory, a full path ending in a separator.
DBIResult DbiGetDirectory(hDBIDb db, bool useDefault, std::string& directory);

// Creates the table file from the descriptor: DBIERR_NONE, or DBIERR_FILEEXISTS
// when the file is there (and overwrite is false); other failures as their code.
DBIResult DbiCreateTable(hDBIDb db, bool overwrite, const CRTblDesc& desc);

// Rebuilds an existing table to the descriptor keeping every record: the indexes
// are made anew, the password (bProtected/szPassword) set and the file packed.
// iFldCount 0 keeps the existing fields. Atomic: on failure the old table is intact.
// The session must know the table's current password.
DBIResult DbiDoRestructure(hDBIDb db, int descCount, const CRTblDesc& desc,
                           const char* saveAs, const char* keyViolName, const char* problemsName,
                           bool analyzeOnly);

// The readable message of a result code, for raising it as EDBEngineError.
QString DbiErrorMessage(DBIResult code);
// Raises EDBEngineError for a non-zero result (the usual Check()).
void Check(DBIResult result);

// The descriptor kept inside an existing table file (for tests and tools).
CRTblDesc ReadTableDescriptor(const QString& directory, const QString& tableName);

}  // namespace gardix::platform::db
