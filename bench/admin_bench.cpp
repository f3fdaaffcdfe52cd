// The users administration window against Qt's QSqlTableModel + QTableView on a
// plain SQLite copy of the same rows. Both tables are open before the timing, so
// key derivation is outside it; page decryption is ours to pay. "Painted" means the
// whole window was rendered once (QWidget::grab).
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>
#include <functional>

#include "BenchTables.h"
#include "component/usersadm.h"
#include "platform/ui/DBGrid.h"

namespace gardix::bench {

namespace {

constexpr int kRandomVisits = 20;

long ResidentKb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * 4 : 0;  // pages of 4 KiB
}

// Runs `inside` in the window's modal loop, then closes the window.
void WithWindow(platform::db::TTable& table, const std::function<void(TUsersAdministration&)>& inside) {
  TUsersAdministration window;
  QTimer::singleShot(0, &window, [&] {
    inside(window);
    window.close();
  });
  window.Call({}, table);
}

// Times `act` again and again; `undo` runs between, outside the timing.
void Repeat(benchmark::State& state, const std::function<void()>& act, const std::function<void()>& undo) {
  for (auto _ : state) {
    act();
    state.PauseTiming();
    undo();
    state.ResumeTiming();
  }
}

platform::ui::TDBGrid& Grid(QWidget& w) { return *w.findChild<platform::ui::TDBGrid*>(QStringLiteral("DBGrid1")); }

void PickOrder(QWidget& w, int entry) {
  auto* combo = w.findChild<QComboBox*>(QStringLiteral("cbIndice"));
  combo->setCurrentIndex(entry);
  emit combo->activated(entry);
}

// ---- the peer: one connection, a model and a view like the window's list ----

class Peer {
 public:
  explicit Peer(UsersTable& t) : name_(QStringLiteral("peer%1").arg(t.users)) {
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    conn.setDatabaseName(PlainCopy(t));
    ok_ = conn.open();
  }
  ~Peer() { QSqlDatabase::removeDatabase(name_); }
  bool Ok() const { return ok_; }
  QSqlDatabase Db() const { return QSqlDatabase::database(name_); }

 private:
  QString name_;
  bool ok_ = false;
};

struct PeerWindow {
  QWidget window;
  QTableView* view;
  QSqlTableModel model;

  explicit PeerWindow(const QSqlDatabase& db) : view(new QTableView(&window)), model(nullptr, db) {
    window.resize(624, 448);
    view->setGeometry(0, 69, 624, 379);
    model.setTable(QStringLiteral("records"));
    model.setFilter(QStringLiteral("\"User Name\" <> 'master'"));
    model.setSort(1, Qt::AscendingOrder);  // "User Name"
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    view->setModel(&model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
  void Show() {
    model.select();
    window.show();
    view->selectRow(0);
    benchmark::DoNotOptimize(window.grab());
  }
  void Last() {
    while (model.canFetchMore()) model.fetchMore();
    view->selectRow(model.rowCount() - 1);
    view->scrollToBottom();
  }
};

// ---- AdminOpen ----

void AdminOpenGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  auto table = OpenTable(t, QStringLiteral("User Name"));
  for (auto _ : state) WithWindow(*table, [](TUsersAdministration& w) { benchmark::DoNotOptimize(w.grab()); });
}

void AdminOpenQsql(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  Peer peer(t);
  if (!peer.Ok()) return state.SkipWithError("no Qt SQLite driver");
  for (auto _ : state) {
    PeerWindow w(peer.Db());
    w.Show();
  }
}

// ---- AdminOrder: to "by Real Name" and paint ----

void AdminOrderGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  auto table = OpenTable(t, QStringLiteral("User Name"));
  WithWindow(*table, [&](TUsersAdministration& w) {
    Repeat(
        state,
        [&] {
          PickOrder(w, 1);
          benchmark::DoNotOptimize(w.grab());
        },
        [&] { PickOrder(w, 0); });
  });
}

void AdminOrderQsql(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  Peer peer(t);
  if (!peer.Ok()) return state.SkipWithError("no Qt SQLite driver");
  PeerWindow w(peer.Db());
  w.Show();
  const auto sortBy = [&](int column) {
    w.model.setSort(column, Qt::AscendingOrder);
    w.model.select();
  };
  Repeat(
      state,
      [&] {
        sortBy(2);  // "Real Name"
        benchmark::DoNotOptimize(w.window.grab());
      },
      [&] { sortBy(1); });
}

// ---- AdminLast: move to the last record and paint ----

void AdminLastGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  auto table = OpenTable(t, QStringLiteral("User Name"));
  WithWindow(*table, [&](TUsersAdministration& w) {
    Repeat(
        state,
        [&] {
          table->Last();
          benchmark::DoNotOptimize(w.grab());
        },
        [&] {
          table->First();
          w.grab();
        });
  });
}

void AdminLastQsql(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  Peer peer(t);
  if (!peer.Ok()) return state.SkipWithError("no Qt SQLite driver");
  PeerWindow w(peer.Db());
  w.Show();
  Repeat(
      state,
      [&] {
        w.Last();
        benchmark::DoNotOptimize(w.window.grab());
      },
      [&] {
        w.model.select();
        w.view->selectRow(0);
        w.window.grab();
      });
}

// ---- AdminMemory: resident growth after first, last and 20 random positions ----

void AdminMemoryGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  auto table = OpenTable(t, QStringLiteral("User Name"));
  long growth = 0;
  for (auto _ : state) {
    WithWindow(*table, [&](TUsersAdministration& w) {
      const long before = ResidentKb();
      table->First();
      w.grab();
      table->Last();
      w.grab();
      QRandomGenerator random(7);
      auto& grid = Grid(w);
      for (int i = 0; i < kRandomVisits; ++i) {
        grid.setCurrentIndex(grid.Model().index(random.bounded(grid.Model().rowCount()), 0));
        w.grab();
      }
      growth = ResidentKb() - before;
    });
  }
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
}

void AdminMemoryQsql(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  Peer peer(t);
  if (!peer.Ok()) return state.SkipWithError("no Qt SQLite driver");
  long growth = 0;
  for (auto _ : state) {
    PeerWindow w(peer.Db());
    const long before = ResidentKb();
    w.Show();
    w.Last();
    w.window.grab();
    QRandomGenerator random(7);
    for (int i = 0; i < kRandomVisits; ++i) {
      w.view->selectRow(random.bounded(w.model.rowCount()));
      w.window.grab();
    }
    growth = ResidentKb() - before;
  }
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
}

}  // namespace

void RegisterAdminBenchmarks() {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
  };
  sizes(benchmark::RegisterBenchmark("AdminOpen/gardix", AdminOpenGardix));
  sizes(benchmark::RegisterBenchmark("AdminOpen/qsql", AdminOpenQsql));
  sizes(benchmark::RegisterBenchmark("AdminOrder/gardix", AdminOrderGardix));
  sizes(benchmark::RegisterBenchmark("AdminOrder/qsql", AdminOrderQsql));
  sizes(benchmark::RegisterBenchmark("AdminLast/gardix", AdminLastGardix));
  sizes(benchmark::RegisterBenchmark("AdminLast/qsql", AdminLastQsql));
  sizes(benchmark::RegisterBenchmark("AdminMemory/gardix", AdminMemoryGardix)->Iterations(1));
  sizes(benchmark::RegisterBenchmark("AdminMemory/qsql", AdminMemoryQsql)->Iterations(1));
}

}  // namespace gardix::bench
