#pragma once
// The encrypted users tables the benchmarks share (made once per size by the setup
// routine and filled through raw SQLCipher), and ways to open them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "common/TableKey.h"
#include "platform/db/Table.h"

namespace gardix::bench {

// The tables' password (a host gives it as TablePassword) and every user's password.
inline constexpr char kBenchTablePassword[] = "bench-table";
inline constexpr char kBenchUserPassword[] = "bench-user";
inline const QByteArray kKey = QByteArray::fromStdString(TableKey(kBenchTablePassword));

void Exec(sqlite3* conn, const char* sql);
// A raw connection with the key and the engine's collations.
sqlite3* OpenRaw(const QString& path);

struct UsersTable {
  QTemporaryDir temp;  // where a table outside the cache lives
  QString dir;         // the table's directory
  QString path;
  int users = 0;
  std::vector<QString> names;  // to search for, in a scattered order
  QString plainPath;           // an unencrypted copy, made on first need
};

// The table of this size (the master record and users - 1 others). Tables of
// kCachedUsers users or more are made once into the cache directory
// (GARDIX_BENCH_CACHE, or bench-cache beside the program) and reused by later runs.
inline constexpr int kCachedUsers = 1000000;
UsersTable& Table(int users);
// An unencrypted SQLite copy with indexes any SQLite can use (for Qt SQL's driver).
QString PlainCopy(UsersTable& t);
// Opens the table object (paying the key derivation, as every open does).
std::unique_ptr<platform::db::TTable> OpenTable(UsersTable& t, const QString& order);

// The rows every benchmark table holds: row 0 is the master record.
struct UserValues {
  QByteArray name, real, hash;
  int access = 0;
};
UserValues UserRowValues(int i);
// 1,000 user names of a table of `users` to search for, in a scattered order.
std::vector<QString> SearchNames(int users);

// The table object's side of the cases, whichever store holds the table.
inline constexpr int kRead = 50;
void RunFindKey(benchmark::State& state, platform::db::TTable& table, const std::vector<QString>& names);
void RunRecordCountWithoutMaster(benchmark::State& state, platform::db::TTable& table, int users);
// Each iteration opens the table anew and reads the first kRead records.
void RunOpenAndRead(benchmark::State& state, const std::function<std::unique_ptr<platform::db::TTable>()>& open);

void RegisterAdminBenchmarks();
// A host's first login (Login/gardix: the component's dialog answered at once) against
// opening the same table raw and checking the same user's password (Login/sqlite).
void RegisterLoginBenchmarks();
// The table of this size with the account tables and a trail of kTrailRows rows, made
// on first need into a temporary folder.
inline constexpr int kTrailRows = 1000000;
UsersTable& TrailTable(int users);
void RegisterLogBenchmarks();
// Open and first login on a table of each cipher format (OpenAndLogIn/sqlcipher3, /sqlcipher4).
void RegisterFormatBenchmarks();
// The window's cases on server tables (opened by `open`, named by `tableName` for
// Qt's PostgreSQL driver on the database `uri`): <case>/gardix-pg against <case>/qsql-pg.
void RegisterServerAdminBenchmarks(const std::function<std::unique_ptr<platform::db::TTable>(int)>& open,
                                   const std::function<QString(int)>& tableName, const QString& uri);
// The server store's cases against raw libpq, when GARDIX_BENCH_PG_URI names a
// database; they make their own tables there, dropped by DropServerTables.
void RegisterServerBenchmarks();
void DropServerTables();

}  // namespace gardix::bench
