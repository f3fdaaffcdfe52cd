// The table object on the server store against raw libpq doing the same work on the
// same tables: <case>/gardix-pg/<users> beside <case>/libpq/<users>. Registered only
// when GARDIX_BENCH_PG_URI names a server database; the tables are made there by the
// setup routine, filled by COPY, and dropped at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchTables.h"
#include "platform/db/Database.h"
#include "platform/db/store/StoreDriver.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "setup/maketbl.h"

namespace gardix::bench {

namespace {

namespace db = gardix::platform::db;

// Passed to the table object as its database name and to libpq as the connection string, so it has
// to suit both.
QString ServerUri() { return qEnvironmentVariable("GARDIX_BENCH_PG_URI"); }

// Used for setup and query failures alike. It aborts, so DropServerTables does not run and tables
// already made stay on the server.
[[noreturn]] void Die(const char* what, PGconn* conn) {
  std::fprintf(stderr, "server bench: %s: %s\n", what, conn ? PQerrorMessage(conn) : "");
  std::abort();
}

PGconn* Connect() {
  PGconn* conn = PQconnectdb(ServerUri().toUtf8().constData());
  if (PQstatus(conn) != CONNECTION_OK) Die("connect", conn);
  return conn;
}

// For statements whose rows do not matter: a command result and a row result both count as
// success.
void Run(PGconn* conn, const QString& sql) {
  PGresult* res = PQexec(conn, sql.toUtf8().constData());
  if (PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK) Die(qPrintable(sql), conn);
  PQclear(res);
}

// The bare name is for the table object, the quoted one for SQL text written here.
struct ServerTable {
  QString name;
  QString quoted;
  std::vector<QString> names;
};

// Kept in a function so that DropServerTables can walk the tables that were really made.
std::map<int, std::unique_ptr<ServerTable>>& Tables() {
  static std::map<int, std::unique_ptr<ServerTable>> tables;
  return tables;
}

// Made by the setup routine, as gardixsetup --server makes it, then filled by COPY.
std::unique_ptr<ServerTable> MakeTable(int users) {
  auto t = std::make_unique<ServerTable>();
  // The process id keeps two runs on one database apart: 1,000 users in process 4321 gives
  // gardix_bench_1000_4321.
  t->name = QStringLiteral("gardix_bench_%1_%2").arg(users).arg(getpid());
  t->quoted = QStringLiteral("\"%1\"").arg(t->name);
  // The table is created with an empty key, so keys left by the file benchmarks are cleared first.
  db::Session().RemoveAllPasswords();
  db::TDatabase database;
  database.SetParamValue(QStringLiteral("PATH"), ServerUri());
  database.Open();
  gardix::CreateUsersTable(database, t->name, {});
  PGconn* conn = Connect();
  PGresult* res = PQexec(conn, QStringLiteral("COPY %1 (\"User Name\", \"Real Name\", \"Password\", \"Access\") FROM STDIN")
                                   .arg(t->quoted).toUtf8().constData());
  // The server must have entered copy mode before any data is sent.
  if (PQresultStatus(res) != PGRES_COPY_IN) Die("copy", conn);
  PQclear(res);
  QByteArray chunk;
  for (int i = 0; i < users; ++i) {
    const UserValues row = UserRowValues(i);  // no tab, newline or backslash in them
    chunk += row.name + '\t' + row.real + '\t' + row.hash + '\t' + QByteArray::number(row.access) + '\n';
    // Sends in pieces of a little over 1 MiB instead of one call per row or one huge buffer. The
    // second condition flushes what remains after the last row.
    if (chunk.size() > (1 << 20) || i + 1 == users) {
      if (PQputCopyData(conn, chunk.constData(), static_cast<int>(chunk.size())) != 1) Die("copy data", conn);
      chunk.clear();
    }
  }
  if (PQputCopyEnd(conn, nullptr) != 1) Die("copy end", conn);
  // Ending the copy only hands over the data. Whether the server accepted the rows, constraints
  // included, shows in this result.
  res = PQgetResult(conn);
  if (PQresultStatus(res) != PGRES_COMMAND_OK) Die("copy result", conn);
  PQclear(res);
  // A freshly filled table has no statistics yet; without them the planner might pass over the
  // indexes that the cases are meant to use.
  Run(conn, QStringLiteral("ANALYZE %1").arg(t->quoted));
  PQfinish(conn);
  t->names = SearchNames(users);
  return t;
}

// The cases call this before their timed loop, so building a table is not measured.
ServerTable& ServerTableOf(int users) {
  auto& t = Tables()[users];
  if (!t) t = MakeTable(users);
  return *t;
}

std::unique_ptr<db::TTable> OpenServerTable(const ServerTable& t, const QString& order) {
  db::Session().RemoveAllPasswords();
  auto table = std::make_unique<db::TTable>();
  table->SetDatabaseName(ServerUri());
  table->SetTableName(t.name);
  table->SetIndexFieldNames(order);
  table->Open();
  return table;
}

// A prepared statement of a raw connection.
struct Prepared {
  // Borrowed: the caller opens the connection and closes it after the last use of the statement.
  PGconn* conn;
  std::string name;
  Prepared(PGconn* c, const char* n, const QString& sql, int params) : conn(c), name(n) {
    PGresult* res = PQprepare(conn, n, sql.toUtf8().constData(), params, nullptr);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) Die(qPrintable(sql), conn);
    PQclear(res);
  }
  // Values go as zero-terminated text, in the order of the parameters. The caller must clear the
  // result. A statement that returns no row set ends the program here.
  PGresult* Exec(const std::vector<const char*>& values) const {
    PGresult* res = PQexecPrepared(conn, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                   nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) Die(name.c_str(), conn);
    return res;
  }
};

// What a raw reader takes from a row: the values as C++ values, as the table object does.
struct RawRow {
  qint64 rowid = 0;
  QString name, real, password;
  int id = 0, access = 0;
};

// The column numbers follow the list in Select, so the two must change together. Values arrive as
// text; a NULL comes as an empty string and reads as 0 in the number columns.
RawRow ReadRow(const PGresult* res, int row) {
  const auto text = [&](int c) { return QString::fromUtf8(PQgetvalue(res, row, c), PQgetlength(res, row, c)); };
  return {std::atoll(PQgetvalue(res, row, 0)), text(1), text(2), text(3), std::atoi(PQgetvalue(res, row, 4)),
          std::atoi(PQgetvalue(res, row, 5))};
}

// Ends with a space so that callers can append their WHERE or ORDER BY directly.
QString Select(const ServerTable& t) {
  return QStringLiteral("SELECT gardix_rowid, \"User Name\", \"Real Name\", \"Password\", \"UserId\", \"Access\" "
                        "FROM %1 ")
      .arg(t.quoted);
}

// fieldNames and orderBy must describe the same order, or the two sides of a case would do
// different work.
struct ServerOrder {
  const char* name;
  QString fieldNames;
  QString orderBy;  // served by the table's index for the order
};

const std::vector<ServerOrder>& Orders() {
  // gardix_rowid comes last to settle ties, so that rows with equal values still have one fixed
  // order.
  static const std::vector<ServerOrder> orders{
      {"user_name", QStringLiteral("User Name"), QStringLiteral("\"User Name\", gardix_rowid")},
      {"real_name", QStringLiteral("Real Name"),
       QStringLiteral("gardix_ci_key(\"Real Name\") COLLATE \"C\", gardix_rowid")},
      {"access_level", QStringLiteral("Access;User Name"),
       QStringLiteral("\"Access\" NULLS FIRST, gardix_ci_key(\"User Name\") COLLATE \"C\", gardix_rowid")},
  };
  return orders;
}

void FindKeyGardix(benchmark::State& state) {
  const ServerTable& t = ServerTableOf(static_cast<int>(state.range(0)));
  // The table is a temporary that lives until the end of this statement, so it stays open through
  // the whole run and is opened outside the timing.
  RunFindKey(state, *OpenServerTable(t, QStringLiteral("User Name")), t.names);
}

void FindKeyLibpq(benchmark::State& state) {
  const ServerTable& t = ServerTableOf(static_cast<int>(state.range(0)));
  PGconn* conn = Connect();
  {
    // Prepared once, so the loop pays for execution and transfer but not for parsing.
    const Prepared find(conn, "find",
                        Select(t) + QStringLiteral("WHERE \"User Name\" = $1 ORDER BY \"User Name\", gardix_rowid LIMIT 1"),
                        1);
    std::size_t i = 0;
    for (auto _ : state) {
      // Held in a variable because Exec receives a bare pointer into it.
      const QByteArray name = t.names[i++ % t.names.size()].toUtf8();
      PGresult* res = find.Exec({name.constData()});
      if (PQntuples(res) != 1) state.SkipWithError("not found");
      else benchmark::DoNotOptimize(ReadRow(res, 0).id);
      PQclear(res);
    }
  }
  PQfinish(conn);
}

void RecordCountGardix(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  RunRecordCountWithoutMaster(state, *OpenServerTable(ServerTableOf(users), QStringLiteral("User Name")), users);
}

void RecordCountLibpq(benchmark::State& state) {
  const ServerTable& t = ServerTableOf(static_cast<int>(state.range(0)));
  PGconn* conn = Connect();
  {
    // Counts the same rows as the filter in RunRecordCountWithoutMaster.
    const Prepared count(conn, "count", QStringLiteral("SELECT count(*) FROM %1 WHERE \"User Name\" <> $1").arg(t.quoted), 1);
    for (auto _ : state) {
      PGresult* res = count.Exec({"master"});
      benchmark::DoNotOptimize(std::atoi(PQgetvalue(res, 0, 0)));
      PQclear(res);
    }
  }
  PQfinish(conn);
}

// Each open is a new connection, for both: a host opens its table once per session.
void OpenOrderGardix(benchmark::State& state, const ServerOrder& order) {
  const ServerTable& t = ServerTableOf(static_cast<int>(state.range(0)));
  // Passes a function and not a table, because the opening itself is to be timed.
  RunOpenAndRead(state, [&] { return OpenServerTable(t, order.fieldNames); });
}

void OpenOrderLibpq(benchmark::State& state, const ServerOrder& order) {
  const ServerTable& t = ServerTableOf(static_cast<int>(state.range(0)));
  // Built before the loop, so that composing the text is not charged to libpq.
  const QByteArray sql = (Select(t) + QStringLiteral("ORDER BY ") + order.orderBy + QStringLiteral(" LIMIT $1")).toUtf8();
  // Parameters travel as text here, so 50 is sent as the string "50".
  const QByteArray limit = QByteArray::number(kRead);
  for (auto _ : state) {
    PGconn* conn = Connect();
    const char* values[] = {limit.constData()};
    PGresult* res = PQexecParams(conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) Die("first rows", conn);
    for (int r = 0; r < PQntuples(res); ++r) benchmark::DoNotOptimize(ReadRow(res, r).name);
    PQclear(res);
    PQfinish(conn);
  }
}

}  // namespace

void RegisterServerBenchmarks() {
  // Asks the store layer what the address leads to. Anything but a server registers nothing, and
  // the rest of the benchmarks run as usual.
  if (db::store::ConnectStore(ServerUri())->Where() != db::store::Place::Server) return;
  const auto sizes = [](benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond); };
  sizes(benchmark::RegisterBenchmark("FindKey/gardix-pg", FindKeyGardix));
  sizes(benchmark::RegisterBenchmark("FindKey/libpq", FindKeyLibpq));
  sizes(benchmark::RegisterBenchmark("RecordCount/gardix-pg", RecordCountGardix));
  sizes(benchmark::RegisterBenchmark("RecordCount/libpq", RecordCountLibpq));
  for (const ServerOrder& o : Orders()) {
    // The first order gives open_order_user_name/gardix-pg and its libpq peer, and the library
    // adds the size, as in /1000.
    const std::string name = std::string("open_order_") + o.name;
    sizes(benchmark::RegisterBenchmark((name + "/gardix-pg").c_str(), OpenOrderGardix, o));
    sizes(benchmark::RegisterBenchmark((name + "/libpq").c_str(), OpenOrderLibpq, o));
  }
  // Both functions look the table up when called, so registering these cases creates nothing on
  // the server.
  RegisterServerAdminBenchmarks(
      [](int users) { return OpenServerTable(ServerTableOf(users), QStringLiteral("User Name")); },
      [](int users) { return ServerTableOf(users).name; }, ServerUri());
}

void DropServerTables() {
  // No table was made, so no connection is tried; this makes the call harmless in a run without a
  // server.
  if (Tables().empty()) return;
  PGconn* conn = Connect();
  for (const auto& [users, t] : Tables()) Run(conn, QStringLiteral("DROP TABLE IF EXISTS %1").arg(t->quoted));
  PQfinish(conn);
  // Forgets the dropped tables: a second call does nothing, and a later request would build anew.
  Tables().clear();
}

}  // namespace gardix::bench
