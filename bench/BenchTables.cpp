#include "BenchTables.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "setup/maketbl.h"

namespace gardix::bench {

namespace db = gardix::platform::db;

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
  sqlite3_key(conn, kKey.constData(), static_cast<int>(kKey.size()));
  db::RegisterCollations(conn);
  return conn;
}

namespace {

QString UserName(int i) { return QStringLiteral("u%1").arg((i * 7919LL) % 1000003, 7, 36, QLatin1Char('0')); }

const char* const kFirst[] = {"Ana", "Bruno", "Célia", "Diogo", "Érica", "Fábio", "Gil", "Íris", "João", "Úrsula"};
const char* const kLast[] = {"Silva", "Souza", "Álvares", "Costa", "Ramos", "Pereira", "Évora", "Lima"};

std::unique_ptr<UsersTable> MakeTable(int users) {
  auto t = std::make_unique<UsersTable>();
  db::TDatabase database;
  database.SetParamValue(QStringLiteral("PATH"), t->dir.path());
  database.Open();
  gardix::CreateUsersTable(database, QStringLiteral("USERS"), kKey);
  t->path = QDir(t->dir.path()).filePath(QStringLiteral("USERS.DB"));
  t->users = users;
  sqlite3* conn = OpenRaw(t->path);
  Exec(conn, "BEGIN");
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(conn,
                     "INSERT INTO records (\"User Name\", \"Real Name\", \"Password\", \"Access\") VALUES (?,?,?,?)",
                     -1, &put, nullptr);
  for (int i = 0; i < users; ++i) {
    const UserValues row = UserRowValues(i);
    sqlite3_bind_text(put, 1, row.name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 2, row.real.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 3, row.hash.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(put, 4, row.access);
    sqlite3_step(put);
    sqlite3_reset(put);
  }
  sqlite3_finalize(put);
  Exec(conn, "COMMIT");
  sqlite3_close(conn);
  t->names = SearchNames(users);
  return t;
}

}  // namespace

UserValues UserRowValues(int i) {
  static const QByteArray hash = QByteArray("$argon2id$v=19$m=65536,t=2,p=1$") + QByteArray(66, 'x');
  return {i == 0 ? QByteArray("master") : UserName(i).toUtf8(),
          QStringLiteral("%1 %2 %3")
              .arg(QString::fromUtf8(kFirst[i % 10]), QString::fromUtf8(kLast[(i / 10) % 8]))
              .arg(i % 997)
              .toUtf8(),
          hash, i == 0 ? -1 : i % 11};
}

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
  const QString plain = QDir(t.dir.path()).filePath(QStringLiteral("plain.sqlite"));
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
  std::vector<QByteArray> drops;
  while (sqlite3_step(list) == SQLITE_ROW)
    drops.push_back("DROP INDEX \"" + QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(list, 0))) + "\"");
  sqlite3_finalize(list);
  for (const QByteArray& drop : drops) Exec(copy, drop.constData());
  Exec(copy, "CREATE INDEX plain_real ON records (\"Real Name\")");
  Exec(copy, "CREATE INDEX plain_access ON records (\"Access\", \"User Name\")");
  sqlite3_close(copy);
  t.plainPath = plain;
  return plain;
}

// Opens the table object (paying the key derivation, as every open does).
std::unique_ptr<db::TTable> OpenTable(UsersTable& t, const QString& order) {
  db::Session().RemoveAllPasswords();
  db::Session().AddPassword(kKey);
  auto table = std::make_unique<db::TTable>();
  table->SetDatabaseName(t.dir.path());
  table->SetTableName(QStringLiteral("USERS"));
  table->SetIndexFieldNames(order);
  table->Open();
  return table;
}

void RunFindKey(benchmark::State& state, db::TTable& table, const std::vector<QString>& names) {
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
  if (table.RecordCount() != users - 1) state.SkipWithError("wrong count");
}

void RunOpenAndRead(benchmark::State& state, const std::function<std::unique_ptr<db::TTable>()>& open) {
  for (auto _ : state) {
    auto table = open();
    db::TField& name = table->FieldByName(QStringLiteral("User Name"));
    for (int n = 0; n < kRead && !table->Eof(); ++n, table->Next()) benchmark::DoNotOptimize(name.AsString());
  }
}

}  // namespace gardix::bench
