// A host's first login on a table of each size: the component opens the table (the
// key derivation), finds the user and checks the password hash. The peer opens the
// same file raw and checks the same user's hash. Neither should grow with the table.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "BenchTables.h"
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

void LoginGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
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

void RegisterLoginBenchmarks() {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(kCachedUsers)->Unit(benchmark::kMillisecond);
  };
  sizes(benchmark::RegisterBenchmark("Login/gardix", LoginGardix));
  sizes(benchmark::RegisterBenchmark("Login/sqlite", LoginSqlite));
}

}  // namespace gardix::bench
