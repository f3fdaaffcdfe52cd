#pragma once
// Creates the users table in the directory of a connected database, or rebuilds
// an existing one (indexes and password) keeping its records.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/db/TableDesc.h"

namespace gardix::platform::db {
class TDatabase;
}

namespace gardix {

// `scrambledPassword` is Scramble of the table password, or empty for none.
// Closes every open dataset of the session while it works and reopens them after;
// shows the busy cursor meanwhile. Failures are raised as EDBEngineError. Without
// `mayRebuild` a table that is already there is not touched: the "file exists" error
// is raised instead.
void CreateUsersTable(platform::db::TDatabase& database, const QString& tableName,
                      const QByteArray& scrambledPassword, bool mayRebuild = true);

// Deletes every file matching `mask` (a path whose last part has * and ? wildcards,
// compared ignoring letter case). Failed deletions are ignored.
void DeleteFilesByMask(const QString& mask);

// The steps of CreateUsersTable, for tools and tests. The descriptor is a value
// built per call; nothing of it outlives the call that uses it.

// The users table: five fields, three indexes, language driver "intl850".
platform::db::CRTblDesc DefineUsersTable(const QString& tableName, const QByteArray& scrambledPassword);

// A descriptor for `fieldCount` fields and `indexCount` indexes, all zero. A
// non-empty password protects the table and is handed to the session at once.
platform::db::CRTblDesc InitTableDesc(const QString& tableName, const QString& tableType,
                                      const QByteArray& password, const QString& languageDriver,
                                      int fieldCount, int indexCount);

// Fills the next field descriptor (numbered from 0 by position).
void AddFieldDesc(platform::db::CRTblDesc& desc, const QString& name, std::uint16_t type,
                  std::uint16_t subType, std::int16_t units1, std::int16_t units2);

// Fills the next index descriptor, added with crADD. Key field numbers count from 1;
// only their low 16 bits are kept. The Booleans come from `flags` (idxPrimary, ...).
struct IndexSpec {
  QString name{};
  QString tagName{};
  QString format{};
  QString keyExpression{};
  QString keyCondition{};
  std::vector<std::int32_t> keyFields{};
  int indexId = 0;
  int fieldsInKey = 0;
  int keyLength = 0;
  int keyExpressionType = 0;
  int blockSize = 0;
  int restructureNumber = 0;
  std::uint8_t flags = 0;
};
void AddIndexDesc(platform::db::CRTblDesc& desc, const IndexSpec& index);

// Deletes the index and validity files of the table `tableName` in `directory`
// (".PX", ".VAL", ".X*", ".Y*" in place of the name's extension); never the table.
void DeleteFamilyFiles(const QString& directory, const QString& tableName);

}  // namespace gardix
