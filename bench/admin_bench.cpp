// The users administration window against Qt's QSqlTableModel + QTableView on a
// plain SQLite copy of the same rows. Both tables are open before the timing, so
// key derivation is outside it; page decryption is ours to pay. "Painted" means the
// whole window was rendered once (QWidget::grab).
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <tuple>

#include "BenchTables.h"
#include "component/usersadm.h"
#include "platform/ui/DBGrid.h"

namespace gardix::bench {

namespace {

constexpr int kRandomVisits = 20;

// The second field of statm is the resident set in pages: 25000 pages give 100000 KB. Where the
// file cannot be opened the result is 0, and the growth counters computed from it come out as 0.
long ResidentKb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * 4 : 0;  // pages of 4 KiB
}

// Runs `inside` in the window's modal loop, then closes the window.
void WithWindow(platform::db::TTable& table, const std::function<void(TUsersAdministration&)>& inside) {
  TUsersAdministration window;
  // The callback is queued before Call() blocks and runs once the modal loop starts. Capturing by
  // reference works because Call() does not return until the window is closed, so `inside` and
  // `window` are still alive.
  QTimer::singleShot(0, &window, [&] {
    inside(window);
    window.close();
  });
  window.Call({}, table);
}

// Times `act` again and again; `undo` runs between, outside the timing.
void Repeat(benchmark::State& state, const std::function<void()>& act, const std::function<void()>& undo) {
  // The work in `undo` must bring back the state `act` starts from, or later iterations would time
  // a move that has already been made.
  for (auto _ : state) {
    act();
    state.PauseTiming();
    undo();
    state.ResumeTiming();
  }
}

// The grid is found by its object name and belongs to the window, so the reference is good only
// while the window lives.
platform::ui::TDBGrid& Grid(QWidget& w) { return *w.findChild<platform::ui::TDBGrid*>(QStringLiteral("DBGrid1")); }

// Setting the index from code does not emit activated(), which Qt reserves for a user's choice, so
// the signal is emitted by hand to make the window react as it would to a click.
void PickOrder(QWidget& w, int entry) {
  auto* combo = w.findChild<QComboBox*>(QStringLiteral("cbIndice"));
  combo->setCurrentIndex(entry);
  emit combo->activated(entry);
}

// ---- the peer: one connection, a model and a view like the window's list ----

class Peer {
 public:
  // Qt keeps connections in a global registry by name, so the size goes into the name, as in
  // "peer1000". The plain copy is made here if it is not there yet, before any timing starts.
  explicit Peer(UsersTable& t) : name_(QStringLiteral("peer%1").arg(t.users)) {
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    conn.setDatabaseName(PlainCopy(t));
    ok_ = conn.open();
  }
  // Qt wants no handle or query left on a connection when it is removed. The windows and models
  // that use it therefore have to be destroyed before the Peer, which holds just the name and not
  // a handle of its own.
  ~Peer() { QSqlDatabase::removeDatabase(name_); }
  bool Ok() const { return ok_; }
  QSqlDatabase Db() const { return QSqlDatabase::database(name_); }

 private:
  QString name_;
  bool ok_ = false;
};

// The order of the members matters: `window` is built before the view that takes it as parent, and
// the model is destroyed before the window deletes the view.
struct PeerWindow {
  QWidget window;
  QTableView* view;
  QSqlTableModel model;

  PeerWindow(const QSqlDatabase& db, const QString& table) : view(new QTableView(&window)), model(nullptr, db) {
    window.resize(624, 448);
    view->setGeometry(0, 69, 624, 379);
    // The table comes first because SortBy() looks the column up by name among the table's fields.
    // No rows are read here; the query waits for select() in Show().
    model.setTable(table);
    model.setFilter(QStringLiteral("\"User Name\" <> 'master'"));
    SortBy(QStringLiteral("User Name"));
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    view->setModel(&model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
  // This just records the order; it takes effect at the next select().
  void SortBy(const QString& field) { model.setSort(model.fieldIndex(field), Qt::AscendingOrder); }
  void Show() {
    model.select();
    window.show();
    view->selectRow(0);
    benchmark::DoNotOptimize(window.grab());
  }
  // The model's rowCount() covers the rows fetched so far, so everything is fetched first;
  // otherwise the "last" row would be the end of the first batch.
  void Last() {
    while (model.canFetchMore()) model.fetchMore();
    view->selectRow(model.rowCount() - 1);
    view->scrollToBottom();
  }
};

// ---- AdminOpen ----

void RunAdminOpen(benchmark::State& state, platform::db::TTable& table) {
  // The timing takes in the window's whole life: construction, modal loop, one paint and closing.
  for (auto _ : state) WithWindow(table, [](TUsersAdministration& w) { benchmark::DoNotOptimize(w.grab()); });
}

void RunPeerOpen(benchmark::State& state, const QSqlDatabase& db, const QString& table) {
  for (auto _ : state) {
    // The model's query and the destruction of window and model fall inside the timing, as they do
    // for our window.
    PeerWindow w(db, table);
    w.Show();
  }
}

// ---- AdminOrder: to "by Real Name" and paint ----

void RunAdminOrder(benchmark::State& state, platform::db::TTable& table) {
  // The window is built once, and the whole benchmark loop runs inside its modal loop, so opening
  // and closing stay out of the figures.
  WithWindow(table, [&](TUsersAdministration& w) {
    Repeat(
        state,
        [&] {
          PickOrder(w, 1);
          benchmark::DoNotOptimize(w.grab());
        },
        [&] { PickOrder(w, 0); });
  });
}

void RunPeerOrder(benchmark::State& state, const QSqlDatabase& db, const QString& table) {
  PeerWindow w(db, table);
  w.Show();
  const auto sortBy = [&](const QString& field) {
    // SortBy() alone would leave the rows as they are; select() runs the query again in the new
    // order.
    w.SortBy(field);
    w.model.select();
  };
  Repeat(
      state,
      [&] {
        sortBy(QStringLiteral("Real Name"));
        benchmark::DoNotOptimize(w.window.grab());
      },
      [&] { sortBy(QStringLiteral("User Name")); });
}

// ---- AdminLast: move to the last record and paint ----

void RunAdminLast(benchmark::State& state, platform::db::TTable& table) {
  WithWindow(table, [&](TUsersAdministration& w) {
    Repeat(
        state,
        [&] {
          // The cursor is moved on the table itself, the same object the window was called with,
          // so the paint that follows shows the window at the new record.
          table.Last();
          benchmark::DoNotOptimize(w.grab());
        },
        [&] {
          table.First();
          // Painting at the top, untimed, makes the next iteration start from a window already
          // drawn on the first record.
          w.grab();
        });
  });
}

void RunPeerLast(benchmark::State& state, const QSqlDatabase& db, const QString& table) {
  PeerWindow w(db, table);
  w.Show();
  Repeat(
      state,
      [&] {
        w.Last();
        benchmark::DoNotOptimize(w.window.grab());
      },
      [&] {
        // A new select() drops the rows fetched so far. Without it the later iterations would find
        // everything in memory and time little more than a scroll.
        w.model.select();
        w.view->selectRow(0);
        w.window.grab();
      });
}

// The file store's cases: the table object on the encrypted table, the peer on its plain copy.
template <void (*Run)(benchmark::State&, platform::db::TTable&)>
void OnFile(benchmark::State& state) {
  // The benchmark argument is the number of users. Making or finding the table and deriving its
  // key happen before Run enters its loop, and Run is a template argument so that each case
  // becomes a plain function taking just the state.
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  auto table = OpenTable(t, QStringLiteral("User Name"));
  Run(state, *table);
}

template <void (*Run)(benchmark::State&, const QSqlDatabase&, const QString&)>
void OnPlainCopy(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  Peer peer(t);
  if (!peer.Ok()) return state.SkipWithError("no Qt SQLite driver");
  // The temporary handle from Db() and the windows inside Run are gone when this statement ends,
  // before `peer` removes the connection.
  Run(state, peer.Db(), QStringLiteral("records"));
}

// ---- AdminMemory: resident growth after first, last and 20 random positions ----

void AdminMemoryGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  auto table = OpenTable(t, QStringLiteral("User Name"));
  long growth = 0;
  for (auto _ : state) {
    WithWindow(*table, [&](TUsersAdministration& w) {
      // The baseline is read with the window already built, so the growth is that of visiting
      // records and painting them, not of creating widgets.
      const long before = ResidentKb();
      table->First();
      w.grab();
      table->Last();
      w.grab();
      // The fixed seed repeats the same random sequence on each run, which keeps runs comparable.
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
    PeerWindow w(peer.Db(), QStringLiteral("records"));
    // Taken before Show(), so the rows the model fetches count as growth.
    const long before = ResidentKb();
    w.Show();
    w.Last();
    w.window.grab();
    QRandomGenerator random(7);
    for (int i = 0; i < kRandomVisits; ++i) {
      // After Last() the model holds all its rows, so the random positions spread over the whole
      // table and not just the first batch.
      w.view->selectRow(random.bounded(w.model.rowCount()));
      w.window.grab();
    }
    growth = ResidentKb() - before;
  }
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
}

// ---- AdminScroll: the scroll bar from first to last and back, painting each step ----

constexpr int kScrollSteps = 60;

// `start` is declared before `peak` because members are initialised in that order. With a start of
// 100000, samples of 130000 and 120000 and a last reading of 120000, the peak growth is 30000 and
// the end growth 20000.
struct Resident {
  long start = ResidentKb();
  long peak = start;
  void Sample() { peak = std::max(peak, ResidentKb()); }
  void Report(benchmark::State& state) const {
    state.counters["rss_start_kb"] = static_cast<double>(start);
    state.counters["rss_peak_growth_kb"] = static_cast<double>(peak - start);
    state.counters["rss_end_growth_kb"] = static_cast<double>(ResidentKb() - start);
  }
};

// Both passes include their end stops, so there are 61 positions each way and 122 paints.
void ScrollThrough(QAbstractScrollArea& area, QWidget& paint, Resident& resident) {
  QScrollBar* bar = area.verticalScrollBar();
  for (int pass = 0; pass < 2; ++pass) {
    for (int step = 0; step <= kScrollSteps; ++step) {
      const int k = pass == 0 ? step : kScrollSteps - step;
      // The maximum is read again at each step, since it can change as the model learns of more
      // rows. The product is formed in 64 bits to keep a large maximum from overflowing; with a
      // maximum of 1000, step 30 lands on 500 and step 60 exactly on 1000.
      bar->setValue(static_cast<int>(static_cast<qint64>(bar->maximum()) * k / kScrollSteps));
      benchmark::DoNotOptimize(paint.grab());
      resident.Sample();
    }
  }
}

void AdminScrollGardix(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  auto table = OpenTable(t, QStringLiteral("User Name"));
  for (auto _ : state) {
    WithWindow(*table, [&](TUsersAdministration& w) {
      // The first paint comes before the baseline, so the counters show what scrolling adds.
      w.grab();
      Resident resident;
      ScrollThrough(Grid(w), w, resident);
      resident.Report(state);
      state.counters["pages_kept"] = static_cast<double>(Grid(w).Model().PagesKept());
    });
  }
}

void AdminScrollQsql(benchmark::State& state) {
  UsersTable& t = Table(static_cast<int>(state.range(0)));
  Peer peer(t);
  if (!peer.Ok()) return state.SkipWithError("no Qt SQLite driver");
  for (auto _ : state) {
    PeerWindow w(peer.Db(), QStringLiteral("records"));
    w.Show();
    // The baseline is taken before Last(), so fetching all the rows counts towards the peer's
    // growth.
    Resident resident;
    // Qt's model reaches the end of its scroll bar only after fetching every row.
    w.Last();
    resident.Sample();
    ScrollThrough(*w.view, w.window, resident);
    resident.Report(state);
  }
}

}  // namespace

void RegisterAdminBenchmarks() {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(kCachedUsers)->Unit(benchmark::kMillisecond);
  };
  sizes(benchmark::RegisterBenchmark("AdminOpen/gardix", OnFile<RunAdminOpen>));
  sizes(benchmark::RegisterBenchmark("AdminOpen/qsql", OnPlainCopy<RunPeerOpen>));
  sizes(benchmark::RegisterBenchmark("AdminOrder/gardix", OnFile<RunAdminOrder>));
  sizes(benchmark::RegisterBenchmark("AdminOrder/qsql", OnPlainCopy<RunPeerOrder>));
  sizes(benchmark::RegisterBenchmark("AdminLast/gardix", OnFile<RunAdminLast>));
  sizes(benchmark::RegisterBenchmark("AdminLast/qsql", OnPlainCopy<RunPeerLast>));
  // A single iteration is forced because a second would start from memory the first had already
  // grown, and the counter keeps just the last value.
  sizes(benchmark::RegisterBenchmark("AdminMemory/gardix", AdminMemoryGardix)->Iterations(1));
  sizes(benchmark::RegisterBenchmark("AdminMemory/qsql", AdminMemoryQsql)->Iterations(1));
  benchmark::RegisterBenchmark("AdminScroll/gardix", AdminScrollGardix)
      ->Arg(kCachedUsers)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("AdminScroll/qsql", AdminScrollQsql)
      ->Arg(kCachedUsers)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

void RegisterServerAdminBenchmarks(const std::function<std::unique_ptr<platform::db::TTable>(int)>& open,
                                   const std::function<QString(int)>& tableName, const QString& uri) {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
  };
  using Ours = void (*)(benchmark::State&, platform::db::TTable&);
  using Theirs = void (*)(benchmark::State&, const QSqlDatabase&, const QString&);
  // Each entry pairs our routine with the peer's; they are the same functions the file cases run,
  // so both stores are measured by identical steps.
  const QList<std::tuple<std::string, Ours, Theirs>> cases{
      {"AdminOpen", RunAdminOpen, RunPeerOpen},
      {"AdminOrder", RunAdminOrder, RunPeerOrder},
      {"AdminLast", RunAdminLast, RunPeerLast},
  };
  for (const auto& [name, ours, theirs] : cases) {
    // The lambdas run long after this function has returned, so they hold copies of the callbacks
    // and the URI.
    sizes(benchmark::RegisterBenchmark((name + "/gardix-pg").c_str(), [open, ours = ours](benchmark::State& state) {
      auto table = open(static_cast<int>(state.range(0)));
      ours(state, *table);
    }));
    sizes(benchmark::RegisterBenchmark((name + "/qsql-pg").c_str(), [tableName, uri, theirs = theirs](
                                                                         benchmark::State& state) {
      const QString users = tableName(static_cast<int>(state.range(0)));
      const QString connName = QStringLiteral("pg-peer");
      {
        // The handle lives in its own block so that it is gone before removeDatabase() below.
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connName);
        const QUrl url(uri);
        // A host given as a query parameter wins over the one in the authority part; that is how a
        // socket directory can be named.
        conn.setHostName(QUrlQuery(url).queryItemValue(QStringLiteral("host")).isEmpty()
                             ? url.host()
                             : QUrlQuery(url).queryItemValue(QStringLiteral("host")));
        // QUrl reports -1 when no port is given, and the driver's default then stands.
        if (url.port() > 0) conn.setPort(url.port());
        // The path starts with a slash: "/bench" becomes "bench".
        conn.setDatabaseName(url.path().mid(1));
        conn.setUserName(url.userName());
        conn.setPassword(url.password());
        if (!conn.open()) {
          const std::string why = ("no Qt PostgreSQL driver or connection: " + conn.lastError().text()).toStdString();
          state.SkipWithError(why.c_str());
        } else {
          theirs(state, conn, users);
        }
      }
      QSqlDatabase::removeDatabase(connName);
    }));
  }
}

}  // namespace gardix::bench
