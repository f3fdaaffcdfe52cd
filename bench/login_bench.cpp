// A host's first login on a table of each size: the component opens the table (the
// key derivation), finds the user and checks the password hash. The peer opens the
// same file raw and checks the same user's hash. Neither should grow with the table.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <map>

#include "BenchTables.h"
#include "accounts/Policy.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "common/PasswordHash.h"
#include "gardix/gardix.h"

namespace gardix::bench {

namespace {

// Answers the login dialog with `name` once; a second dialog or a message (a
// refused login) is cancelled, so that a failure ends the run instead of waiting.
class Answerer {
 public:
  explicit Answerer(const QString& name) : name_(name) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    auto* user = modal->findChild<QLineEdit*>(QStringLiteral("Usuario"));
    if (answered_ || !user) {
      modal->close();
      return;
    }
    user->setText(name_);
    modal->findChild<QLineEdit*>(QStringLiteral("Senha"))->setText(QString::fromLatin1(kBenchUserPassword));
    answered_ = true;
    modal->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  }

  QString name_;
  QTimer timer_;
  bool answered_ = false;
};

void RunLogin(benchmark::State& state, UsersTable& t) {
  std::size_t i = 0;
  for (auto _ : state) {
    TGardix gardix;
    gardix.SetDatabaseName(QStringLiteral("bench-login-%1").arg(i));
    gardix.SetTableDir(t.dir);
    gardix.SetTableName(QStringLiteral("USERS"));
    gardix.SetTablePassword(QString::fromLatin1(kBenchTablePassword));
    const QString name = t.names[i++ % t.names.size()];
    Answerer answerer(name);
    if (!gardix.Login() || gardix.CurrentUser()->UserName != name) state.SkipWithError("the user did not log in");
  }
}

void LoginGardix(benchmark::State& state) { RunLogin(state, Table(static_cast<int>(state.range(0)))); }
void LoginGardixTrail(benchmark::State& state) { RunLogin(state, TrailTable(static_cast<int>(state.range(0)))); }

void LoginSqlite(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    sqlite3* conn = OpenRaw(t.path);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(conn, "SELECT \"Password\" FROM records WHERE \"User Name\" = ?", -1, &find, nullptr);
    const QByteArray name = t.names[i++ % t.names.size()].toUtf8();
    sqlite3_bind_text(find, 1, name.constData(), static_cast<int>(name.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(find) == SQLITE_ROW;
    const std::string hash = found ? reinterpret_cast<const char*>(sqlite3_column_text(find, 0)) : "";
    sqlite3_finalize(find);
    sqlite3_close(conn);
    if (!found || !VerifyPassword(hash, kBenchUserPassword)) state.SkipWithError("the user did not log in");
  }
}

}  // namespace

// A copy of the table of this size with the account tables and a trail of a million
// rows: a login then also reads the count, the previous login and the newest row, and
// writes two rows.
UsersTable& TrailTable(int users) {
  static std::map<int, std::unique_ptr<UsersTable>> tables;
  auto& t = tables[users];
  if (t) return *t;
  UsersTable& source = Table(users);
  t = std::make_unique<UsersTable>();
  t->dir = t->temp.path();
  t->path = QDir(t->dir).filePath(QStringLiteral("USERS.DB"));
  t->users = source.users;
  t->names = source.names;
  QFile::copy(source.path, t->path);
  {
    platform::db::Session().AddPassword(kKey);
    platform::db::TTable table;
    table.SetDatabaseName(t->dir);
    table.SetTableName(QStringLiteral("USERS"));
    table.Open();
    accounts::WritePolicy(table, accounts::Policy{});
  }
  sqlite3* conn = OpenRaw(t->path);
  const QByteArray fill =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QByteArray::number(kTrailRows) +
      ") INSERT INTO gardix_side_trail SELECT i, 1700000000000 + i, 'login_accepted', 'u' || (i % 997), 'u', "
      "'station', 'clerk', 'bench', '', printf('%064d', i) FROM n";
  Exec(conn, fill.constData());
  sqlite3_close(conn);
  return *t;
}

void RegisterLoginBenchmarks() {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(kCachedUsers)->Unit(benchmark::kMillisecond);
  };
  sizes(benchmark::RegisterBenchmark("Login/gardix", LoginGardix));
  sizes(benchmark::RegisterBenchmark("Login/sqlite", LoginSqlite));
  // The account tables and a trail of a million rows against the same raw peer.
  benchmark::RegisterBenchmark("Login/gardix-trail", LoginGardixTrail)
      ->Arg(1000)
      ->Arg(kCachedUsers)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace gardix::bench
