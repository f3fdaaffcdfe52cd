#pragma once
// Creates the users table in the directory of a connected database, or rebuilds
// an existing one (indexes and password) keeping its records.
#include <QByteArray>
#include <QString>

namespace gardix::platform::db {
class TDatabase;
}

namespace gardix {

// `scrambledPassword` is Scramble of the table password, or empty for none.
// Closes every open dataset of the session while it works and reopens them after;
// shows the busy cursor meanwhile. Failures are raised as EDBEngineError.
void CreateUsersTable(platform::db::TDatabase& database, const QString& tableName,
                      const QByteArray& scrambledPassword);

// Deletes every file matching `mask` (a path whose last part has * and ? wildcards).
void DeleteFilesByMask(const QString& mask);

}  // namespace gardix
