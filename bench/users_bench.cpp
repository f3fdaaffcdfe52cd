// Table object against raw SQLCipher on the same encrypted users tables (1,000 and
// 100,000 users). Each case runs as <case>/gardix/<users> and <case>/sqlite/<users>
// (the administration window's cases against Qt SQL: <case>/qsql/<users>; with
// GARDIX_BENCH_PG_URI the server store's against libpq: <case>/gardix-pg/<users> and
// <case>/libpq/<users>); the
// summary at the end gives the ratio of each pair.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/file/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Engine.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "BenchTables.h"

namespace {

namespace db = gardix::platform::db;
using namespace gardix::bench;

// ---- the orders, as the table object names them and as raw SQL runs them ----

struct OrderSql {
  // Ends up in the benchmark name, so it must differ between the orders.
  const char* name;
  QString fieldNames;
  QString orderBy;
  // Parts that continue the order from a record (at it or after it), each on the index.
  std::vector<QString> from;
  // Entry n is bound to parameter n + 1 of each part: {5, 1} puts Access into ?1 and User Name
  // into ?2. A part that mentions only ?1 accepts the second bind as well, because its LIMIT ?10
  // makes every number up to 10 valid.
  std::vector<int> keyColumns;  // column numbers of the key in the select list
};

// ReadRow and OrderSql::keyColumns count the columns of this list from 0 (rowid is 0, Access is
// 5), so they must change along with it. The trailing space lets callers append their clauses.
const QString kSelect =
    QStringLiteral("SELECT rowid, \"User Name\", \"Real Name\", \"Password\", \"UserId\", \"Access\" FROM records ");

// For a current record with Access 5, name bob and rowid 7, the parts of access_level read level 5
// bob from rowid 7 on, then the level 5 names after bob, then the levels above 5. Run in this
// sequence they continue the order without gaps or repeats. user_name has a single part, which
// starts at the first record of the current name whatever its rowid.
const std::vector<OrderSql>& Orders() {
  static const std::vector<OrderSql> orders{
      {"user_name", QStringLiteral("User Name"), QStringLiteral("\"User Name\", rowid"),
       {QStringLiteral("\"User Name\" >= ?1")}, {1}},
      {"real_name", QStringLiteral("Real Name"), QStringLiteral("\"Real Name\" COLLATE GARDIX_CI, rowid"),
       {QStringLiteral("\"Real Name\" COLLATE GARDIX_CI = ?1 AND rowid >= ?9"),
        QStringLiteral("\"Real Name\" COLLATE GARDIX_CI > ?1")},
       {2}},
      {"access_level", QStringLiteral("Access;User Name"),
       QStringLiteral("\"Access\", \"User Name\" COLLATE GARDIX_CI, rowid"),
       {QStringLiteral("\"Access\" = ?1 AND \"User Name\" COLLATE GARDIX_CI = ?2 AND rowid >= ?9"),
        QStringLiteral("\"Access\" = ?1 AND \"User Name\" COLLATE GARDIX_CI > ?2"), QStringLiteral("\"Access\" > ?1")},
       {5, 1}},
  };
  return orders;
}

// A raw statement, kept prepared.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  // Ends the whole run when the SQL does not compile, for example when the connection lacks the
  // GARDIX_CI collation, so no case is timed on a null statement.
  Stmt(sqlite3* conn, const QString& sql) {
    if (sqlite3_prepare_v2(conn, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(sql), sqlite3_errmsg(conn));
      std::abort();
    }
  }
  // Must run before sqlite3_close, which refuses with SQLITE_BUSY while a statement is left. That
  // is why the callers keep their statements in an inner block that ends before the close.
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

// What a raw reader takes from a row: the values as C++ values, as the table object does.
struct RawRow {
  qint64 rowid = 0;
  QString name, real, password;
  int id = 0, access = 0;
};

// Needs a statement whose last step returned SQLITE_ROW. The text pointers last only until the
// next step or reset, so fromUtf8 has to copy them here. All six columns are converted whichever
// one the caller uses, which makes the decoding part of the measured time.
RawRow ReadRow(sqlite3_stmt* s) {
  RawRow r;
  r.rowid = sqlite3_column_int64(s, 0);
  r.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  r.real = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
  r.password = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
  r.id = sqlite3_column_int(s, 4);
  r.access = sqlite3_column_int(s, 5);
  return r;
}

// ---- FindKey ----

void FindKeyGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  RunFindKey(state, *OpenTable(t, QStringLiteral("User Name")), t.names);
}

// Connecting and preparing stay outside the timed loop; an iteration pays for encoding the name,
// the bind, the lookup, decoding the row and the reset.
void FindKeySqlite(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  sqlite3* conn = OpenRaw(t.path);
  {
    Stmt find(conn, kSelect + QStringLiteral("WHERE \"User Name\" = ? ORDER BY \"User Name\", rowid LIMIT 1"));
    std::size_t i = 0;
    for (auto _ : state) {
      const QByteArray name = t.names[i++ % t.names.size()].toUtf8();
      sqlite3_bind_text(find.s, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(find.s) != SQLITE_ROW) state.SkipWithError("not found");
      benchmark::DoNotOptimize(ReadRow(find.s).id);
      // LIMIT 1 leaves the statement standing on its row, and SQLite refuses a new bind until it
      // is reset.
      sqlite3_reset(find.s);
    }
  }
  sqlite3_close(conn);
}

// ---- open in an order and read the first 50 ----

void OpenOrderGardix(benchmark::State& state, const OrderSql& order) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  RunOpenAndRead(state, [&] { return OpenTable(t, order.fieldNames); });
}

// Unlike the FindKey case, this one connects, prepares and closes inside the loop, because opening
// is part of what is compared.
void OpenOrderSqlite(benchmark::State& state, const OrderSql& order) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    sqlite3* conn = OpenRaw(t.path);
    {
      Stmt first(conn, kSelect + QStringLiteral("ORDER BY ") + order.orderBy + QStringLiteral(" LIMIT ?"));
      sqlite3_bind_int(first.s, 1, kRead);
      while (sqlite3_step(first.s) == SQLITE_ROW) benchmark::DoNotOptimize(ReadRow(first.s).name);
    }
    sqlite3_close(conn);
  }
}

// ---- switch the order, keeping the current record, and read 50 ----

void SwitchOrderGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  auto table = OpenTable(t, QStringLiteral("User Name"));
  db::TField& name = table->FieldByName(QStringLiteral("User Name"));
  std::size_t k = 0;
  for (auto _ : state) {
    // k is raised before use: the table was opened in order 0, so the switches go 1, 2, 0, 1 and
    // each one really changes the order.
    table->SetIndexFieldNames(Orders()[++k % Orders().size()].fieldNames);
    for (int n = 0; n < kRead; ++n) {
      benchmark::DoNotOptimize(name.AsString());
      table->Next();
      // Going on from the first record keeps the number of reads at kRead wherever the switch
      // landed.
      if (table->Eof()) table->First();
    }
  }
}

// Switches by hand: it remembers the current record, continues the new order from that record's
// key and wraps to the start when the end comes first. All statements are prepared before the
// loop, so compiling them is not timed.
void SwitchOrderSqlite(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  sqlite3* conn = OpenRaw(t.path);
  {
    // Indexed like Orders(). Stmt can be neither copied nor moved, hence the pointers.
    std::vector<std::vector<std::unique_ptr<Stmt>>> parts;
    std::vector<std::unique_ptr<Stmt>> firsts;
    for (const OrderSql& o : Orders()) {
      parts.emplace_back();
      for (const QString& where : o.from) {
        parts.back().push_back(std::make_unique<Stmt>(
            conn, kSelect + QStringLiteral("WHERE ") + where + QStringLiteral(" ORDER BY ") + o.orderBy +
                      QStringLiteral(" LIMIT ?10")));
      }
      firsts.push_back(std::make_unique<Stmt>(conn, kSelect + QStringLiteral("ORDER BY ") + o.orderBy +
                                                        QStringLiteral(" LIMIT ?")));
    }
    RawRow current;
    {
      sqlite3_bind_int(firsts[0]->s, 1, 1);
      sqlite3_step(firsts[0]->s);
      current = ReadRow(firsts[0]->s);
      sqlite3_reset(firsts[0]->s);
    }
    std::size_t k = 0;
    for (auto _ : state) {
      const std::size_t o = ++k % Orders().size();
      // From the current record on, part after part, until 50 records are read.
      int read = 0;
      // current stays fixed while the parts run, because they all have to be bound to the same
      // key; only last moves with the rows.
      RawRow last = current;
      for (auto& part : parts[o]) {
        sqlite3_stmt* s = part->s;
        const std::vector<int>& cols = Orders()[o].keyColumns;
        for (std::size_t c = 0; c < cols.size(); ++c) {
          if (cols[c] == 5) {
            sqlite3_bind_int(s, static_cast<int>(c) + 1, current.access);
          } else {
            const QByteArray v = (cols[c] == 1 ? current.name : current.real).toUtf8();
            sqlite3_bind_text(s, static_cast<int>(c) + 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          }
        }
        // A part without a rowid condition has no ?9; the lookup then returns 0 and the bind is
        // left out.
        if (sqlite3_bind_parameter_index(s, "?9") > 0) sqlite3_bind_int64(s, 9, current.rowid);
        // Only what is still missing: after a first part that gave 1 row, the next may give 49.
        sqlite3_bind_int(s, 10, kRead - read);
        while (sqlite3_step(s) == SQLITE_ROW) {
          last = ReadRow(s);
          benchmark::DoNotOptimize(last.name);
          ++read;
        }
        sqlite3_reset(s);
        if (read >= kRead) break;
      }
      if (read < kRead) {  // at the end: on from the first record
        // With 20 rows read before the end, 30 more come from the start of the order, and last
        // follows them so that the next switch begins there.
        sqlite3_bind_int(firsts[o]->s, 1, kRead - read);
        while (sqlite3_step(firsts[o]->s) == SQLITE_ROW) last = ReadRow(firsts[o]->s);
        sqlite3_reset(firsts[o]->s);
      }
      current = last;
    }
  }
  sqlite3_close(conn);
}

// ---- RecordCount with the master filter ----

void RecordCountGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  RunRecordCountWithoutMaster(state, *OpenTable(t, QStringLiteral("User Name")), t.users);
}

void RecordCountSqlite(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  sqlite3* conn = OpenRaw(t.path);
  {
    Stmt count(conn, QStringLiteral("SELECT count(*) FROM records WHERE \"User Name\" <> ?"));
    for (auto _ : state) {
      sqlite3_bind_text(count.s, 1, "master", -1, SQLITE_STATIC);
      // count(*) without GROUP BY gives exactly one row, even for a count of 0, so there is no
      // loop over rows.
      sqlite3_step(count.s);
      benchmark::DoNotOptimize(sqlite3_column_int(count.s, 0));
      sqlite3_reset(count.s);
    }
  }
  sqlite3_close(conn);
}

// ---- the ratios ----

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Only collects the times, since a case and its peer may arrive in different calls. A name
  // reported again keeps its latest time.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  // FindKey/gardix/1000 is cut at the marker into FindKey and 1000, and its peers are looked up as
  // FindKey/sqlite/1000 and FindKey/qsql/1000. With 12 against 8 microseconds the line shows 1.50
  // (gardix/sqlite): above 1 the table object is the slower one.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-36s %14s\n", "case/users", "ours/peer");
    for (const auto& [name, time] : times_) {
      // The table object on each store, and the raw peers of that store.
      struct Side {
        const char* ours;
        std::vector<const char*> peers;
      };
      for (const Side& side : {Side{"/gardix/", {"sqlite", "qsql"}}, Side{"/gardix-pg/", {"libpq", "qsql-pg"}}}) {
        const std::size_t at = name.find(side.ours);
        if (at == std::string::npos) continue;
        const std::string rest = name.substr(at + std::strlen(side.ours));
        for (const char* peer : side.peers) {
          const auto it = times_.find(name.substr(0, at) + "/" + peer + "/" + rest);
          // Skips a peer that did not run, and a time of 0, which could not be divided by.
          if (it == times_.end() || it->second <= 0) continue;
          std::printf("%-36s %8.2f (%s%s)\n", (name.substr(0, at) + "/" + rest).c_str(), time / it->second,
                      side.ours + 1, peer);
        }
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

void Register() {
  // Arg appends the user count to the name, which gives the three-part form that Finalize takes
  // apart. Both sides need the same unit, because the reporter divides the times as they were
  // reported.
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(kCachedUsers)->Unit(benchmark::kMicrosecond);
  };
  sizes(benchmark::RegisterBenchmark("FindKey/gardix", FindKeyGardix));
  sizes(benchmark::RegisterBenchmark("FindKey/sqlite", FindKeySqlite));
  for (const OrderSql& o : Orders()) {
    const std::string name = std::string("open_order_") + o.name;
    sizes(benchmark::RegisterBenchmark((name + "/gardix").c_str(), OpenOrderGardix, o));
    sizes(benchmark::RegisterBenchmark((name + "/sqlite").c_str(), OpenOrderSqlite, o));
  }
  sizes(benchmark::RegisterBenchmark("switch_order/gardix", SwitchOrderGardix));
  sizes(benchmark::RegisterBenchmark("switch_order/sqlite", SwitchOrderSqlite));
  sizes(benchmark::RegisterBenchmark("RecordCount/gardix", RecordCountGardix));
  sizes(benchmark::RegisterBenchmark("RecordCount/sqlite", RecordCountSqlite));
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which loads its platform plugin on construction. A platform
  // the caller has set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Register();
  gardix::bench::RegisterAdminBenchmarks();
  gardix::bench::RegisterLoginBenchmarks();
  gardix::bench::RegisterLogBenchmarks();
  gardix::bench::RegisterFormatBenchmarks();
  gardix::bench::RegisterServerBenchmarks();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  gardix::bench::DropServerTables();
  benchmark::Shutdown();
  return 0;
}
