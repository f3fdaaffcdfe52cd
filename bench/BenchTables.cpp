/*
 * Builds the encrypted users tables the benchmarks run on, then opens and times them. Table()
 * makes one per size on first request and keeps it for the rest of the process; small ones go to a
 * temporary folder, large ones to a cache directory. The engine's setup routine creates the file,
 * but the rows go in over a raw connection from OpenRaw, so both sides must agree on key and
 * collations. PlainCopy derives an unencrypted copy from a finished table. The Run functions hold
 * the timed loops.
 */
#include "BenchTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "common/PasswordHash.h"
#include "platform/db/file/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "setup/maketbl.h"

namespace gardix::bench {

namespace db = gardix::platform::db;

// Aborts on failure, since timings taken on a half-made table would mean nothing.
void Exec(sqlite3* conn, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(conn, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    std::abort();
  }
}

sqlite3* OpenRaw(const QString& path) {
  sqlite3* conn = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &conn, SQLITE_OPEN_READWRITE, nullptr);
  // SQLCipher needs the key before anything reads the file. The collations must follow before a
  // statement touches an index that uses them.
  sqlite3_key(conn, kKey.constData(), static_cast<int>(kKey.size()));
  db::RegisterCollations(conn);
  return conn;
}

namespace {

// 1000003 is prime, so the names differ for i from 0 to 1000002. For i = 1, 7919 in base 36 is
// 63z, padded to u000063z. The LL matters: an int product would overflow from about i = 271,000.
QString UserName(int i) { return QStringLiteral("u%1").arg((i * 7919LL) % 1000003, 7, 36, QLatin1Char('0')); }

const char* const kFirst[] = {"Ana", "Bruno", "Célia", "Diogo", "Érica", "Fábio", "Gil", "Íris", "João", "Úrsula"};
const char* const kLast[] = {"Silva", "Souza", "Álvares", "Costa", "Ramos", "Pereira", "Évora", "Lima"};

// Fills the table in one transaction through one prepared insert, with a page
// cache large enough for the indexes; the file is only a benchmark's.
void FillTable(const QString& path, int users) {
  sqlite3* conn = OpenRaw(path);
  Exec(conn, "PRAGMA cache_size = -262144");
  Exec(conn, "PRAGMA synchronous = OFF");
  Exec(conn, "BEGIN");
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(conn,
                     "INSERT INTO records (\"User Name\", \"Real Name\", \"Password\", \"Access\") VALUES (?,?,?,?)",
                     -1, &put, nullptr);
  for (int i = 0; i < users; ++i) {
    const UserValues row = UserRowValues(i);
    // SQLITE_STATIC makes SQLite keep the pointers without copying, so row has to outlive the step
    // below.
    sqlite3_bind_text(put, 1, row.name.constData(), static_cast<int>(row.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(put, 2, row.real.constData(), static_cast<int>(row.real.size()), SQLITE_STATIC);
    sqlite3_bind_text(put, 3, row.hash.constData(), static_cast<int>(row.hash.size()), SQLITE_STATIC);
    sqlite3_bind_int(put, 4, row.access);
    if (sqlite3_step(put) != SQLITE_DONE) {
      std::fprintf(stderr, "filling %s: %s\n", qPrintable(path), sqlite3_errmsg(conn));
      std::abort();
    }
    // A stepped statement refuses new bindings until it is reset.
    sqlite3_reset(put);
  }
  // sqlite3_close refuses to close a connection that still has an open statement.
  sqlite3_finalize(put);
  Exec(conn, "COMMIT");
  sqlite3_close(conn);
}

void MakeTableIn(const QString& dir, int users) {
  db::TDatabase database;
  database.SetParamValue(QStringLiteral("PATH"), dir);
  database.Open();
  gardix::CreateUsersTable(database, QStringLiteral("USERS"), kKey);
  FillTable(QDir(dir).filePath(QStringLiteral("USERS.DB")), users);
}

// The cache directory of a table of this size: named after the engine, so that a
// table made by another engine version is made again.
QString CachedDir(int users) {
  // The variable names the root; the directory per size is added below it.
  QString root = qEnvironmentVariable("GARDIX_BENCH_CACHE");
  if (root.isEmpty()) root = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-cache"));
  // A cached table is recognised by this name alone. If the rows or the schema change, the v2 part
  // has to change too, or later runs go on using the old table.
  return QDir(root).filePath(QStringLiteral("users-%1-sqlite-%2-v2").arg(users).arg(QLatin1String(sqlite3_libversion())));
}

std::unique_ptr<UsersTable> MakeTable(int users) {
  auto t = std::make_unique<UsersTable>();
  t->users = users;
  if (users < kCachedUsers) {
    t->dir = t->temp.path();
    MakeTableIn(t->dir, users);
  } else {
    t->dir = CachedDir(users);
    // The mark is written last, so a run that was broken off leaves a directory without it, and
    // the next run clears that directory and starts again.
    const QString done = QDir(t->dir).filePath(QStringLiteral("complete"));
    if (!QFileInfo::exists(done)) {
      std::fprintf(stderr, "making the %d-user table in %s (once)\n", users, qPrintable(t->dir));
      QDir(t->dir).removeRecursively();
      QDir().mkpath(t->dir);
      MakeTableIn(t->dir, users);
      QFile(done).open(QIODevice::WriteOnly);
    }
    // A plain copy made by an earlier run is complete only with its own mark.
    const QString plain = QDir(t->dir).filePath(QStringLiteral("plain.sqlite"));
    if (QFileInfo::exists(plain + QStringLiteral(".complete"))) t->plainPath = plain;
  }
  t->path = QDir(t->dir).filePath(QStringLiteral("USERS.DB"));
  t->names = SearchNames(users);
  return t;
}

}  // namespace

// The hash is computed once and shared by all rows, because the password hash is slow by design.
// Row 23 gives first name 3, last name 2 and number 23, so "Diogo Álvares 23", with access 23 % 11
// = 1.
UserValues UserRowValues(int i) {
  static const QByteArray hash = QByteArray::fromStdString(HashPassword(kBenchUserPassword));
  return {i == 0 ? QByteArray("master") : UserName(i).toUtf8(),
          QStringLiteral("%1 %2 %3")
              .arg(QString::fromUtf8(kFirst[i % 10]), QString::fromUtf8(kLast[(i / 10) % 8]))
              .arg(i % 997)
              .toUtf8(),
          hash, i == 0 ? -1 : i % 11};
}

// The row number falls in 1 to users - 1, so the master is not picked; users must be at least 2,
// or the remainder divides by zero. With 1,000 users, i = 1 gives 104729 % 999 + 1 = row 834, and
// i = 1000 gives the same row again.
std::vector<QString> SearchNames(int users) {
  std::vector<QString> names;
  for (int i = 1; i <= 1000; ++i) names.push_back(UserName((i * 104729LL) % (users - 1) + 1));
  return names;
}

UsersTable& Table(int users) {
  static std::map<int, std::unique_ptr<UsersTable>> tables;
  auto& t = tables[users];
  if (!t) t = MakeTable(users);
  return *t;
}

QString PlainCopy(UsersTable& t) {
  if (!t.plainPath.isEmpty()) return t.plainPath;
  const QString plain = QDir(t.dir).filePath(QStringLiteral("plain.sqlite"));
  // Without its mark, a copy already there may be half-written.
  QFile::remove(plain);
  QFile(plain).open(QIODevice::WriteOnly);  // the raw connection may not create files
  sqlite3* conn = OpenRaw(t.path);
  const QByteArray attach = QStringLiteral("ATTACH DATABASE '%1' AS plain KEY ''").arg(plain).toUtf8();
  Exec(conn, attach.constData());
  Exec(conn, "SELECT sqlcipher_export('plain')");
  // The engine's case-insensitive collation is ours: give the copy indexes that
  // Qt's own SQLite can use for the same orders.
  Exec(conn, "DETACH DATABASE plain");
  sqlite3_close(conn);
  sqlite3* copy = nullptr;
  sqlite3_open_v2(plain.toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(copy, "SELECT name FROM sqlite_master WHERE type='index' AND sql LIKE '%GARDIX%'", -1, &list,
                     nullptr);
  // The names are gathered first and dropped after the statement is finalized, because SQLite will
  // not drop an index while a read is still running on the connection.
  std::vector<QByteArray> drops;
  while (sqlite3_step(list) == SQLITE_ROW)
    drops.push_back("DROP INDEX \"" + QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(list, 0))) + "\"");
  sqlite3_finalize(list);
  for (const QByteArray& drop : drops) Exec(copy, drop.constData());
  Exec(copy, "CREATE INDEX plain_real ON records (\"Real Name\")");
  Exec(copy, "CREATE INDEX plain_access ON records (\"Access\", \"User Name\")");
  sqlite3_close(copy);
  // Written after the indexes are in place, since MakeTable takes this mark as proof of a finished
  // copy.
  QFile(plain + QStringLiteral(".complete")).open(QIODevice::WriteOnly);
  t.plainPath = plain;
  return plain;
}

// Opens the table object (paying the key derivation, as every open does).
std::unique_ptr<db::TTable> OpenTable(UsersTable& t, const QString& order) {
  // Leaves the session with this one key, whatever earlier cases added.
  db::Session().RemoveAllPasswords();
  db::Session().AddPassword(kKey);
  auto table = std::make_unique<db::TTable>();
  table->SetDatabaseName(t.dir);
  table->SetTableName(QStringLiteral("USERS"));
  table->SetIndexFieldNames(order);
  table->Open();
  return table;
}

void RunFindKey(benchmark::State& state, db::TTable& table, const std::vector<QString>& names) {
  // Looked up once, outside the timing; reading it later gives the value of the record FindKey
  // landed on.
  db::TField& id = table.FieldByName(QStringLiteral("UserId"));
  std::size_t i = 0;
  for (auto _ : state) {
    if (!table.FindKey({names[i++ % names.size()]})) state.SkipWithError("not found");
    benchmark::DoNotOptimize(id.AsInteger());
  }
}

void RunRecordCountWithoutMaster(benchmark::State& state, db::TTable& table, int users) {
  table.SetFilter(QStringLiteral("[User Name]<>'master'"));
  table.SetFiltered(true);
  for (auto _ : state) benchmark::DoNotOptimize(table.RecordCount());
  // Checked after the loop to keep the comparison out of the timing. The filter removes just the
  // master, so 1,000 users must count 999.
  if (table.RecordCount() != users - 1) state.SkipWithError("wrong count");
}

// Opening and destroying the table both fall inside the timed loop. A table shorter than kRead
// ends the reading at Eof.
void RunOpenAndRead(benchmark::State& state, const std::function<std::unique_ptr<db::TTable>()>& open) {
  for (auto _ : state) {
    auto table = open();
    db::TField& name = table->FieldByName(QStringLiteral("User Name"));
    for (int n = 0; n < kRead && !table->Eof(); ++n, table->Next()) benchmark::DoNotOptimize(name.AsString());
  }
}

}  // namespace gardix::bench
