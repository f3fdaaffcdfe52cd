// The Log page's list (the trail's model in a table view) against Qt's QSqlTableModel +
// QTableView on a plain SQLite copy of the same million rows, newest first.
#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QTableView>

#include "BenchTables.h"
#include "component/trailmodel.h"
#include "platform/db/Table.h"

namespace gardix::bench {

namespace {

// Kept small because these cases measure the trail, whose length is kTrailRows whatever the number
// of users.
constexpr int kTrailUsers = 1000;

struct View {
  QTableView view;
  View() { view.resize(624, 379); }
  // grab() lays out and renders the widget into a pixmap at once, so the painting is timed without
  // waiting for the event loop.
  void Paint() { benchmark::DoNotOptimize(view.grab()); }
};

struct Ours : View {
  // Declared before the model so that it is destroyed after it; the model is shown from this
  // table.
  std::unique_ptr<platform::db::TTable> table = OpenTable(TrailTable(kTrailUsers), QStringLiteral("User Name"));
  TrailModel model;
  Ours() { view.setModel(&model); }
  void Show(const accounts::TrailQuery& query = {}) {
    model.Show(table.get(), query);
    view.show();
    Paint();
  }
};

struct Theirs : View {
  // A fixed connection name allows one of these objects at a time: adding a second connection
  // under it would replace the first.
  QString name = QStringLiteral("log-peer");
  QSqlTableModel* model = nullptr;
  Theirs() {
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    conn.setDatabaseName(PlainCopy(TrailTable(kTrailUsers)));
    conn.open();
    model = new QSqlTableModel(&view, conn);
    model->setTable(QStringLiteral("gardix_side_trail"));
    model->setSort(0, Qt::DescendingOrder);
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    view.setModel(model);
  }
  ~Theirs() {
    // The order matters: removeDatabase expects nobody to use the connection any more, so the view
    // lets go of the model and the model is deleted first.
    view.setModel(nullptr);
    delete model;
    QSqlDatabase::removeDatabase(name);
  }
  // The filter is a WHERE clause without the word WHERE; an empty one lists the whole trail.
  void Show(const QString& filter = {}) {
    model->setFilter(filter);
    model->select();
    view.show();
    Paint();
  }
};

void LogOpenGardix(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) ours.Show();
}
void LogOpenQsql(benchmark::State& state) {
  Theirs theirs;
  for (auto _ : state) theirs.Show();
}

// A user's rows: the page's filter, the nearest it has to another order.
void LogFilterGardix(benchmark::State& state) {
  Ours ours;
  accounts::TrailQuery query;
  // TrailTable gives row i the subject u followed by i % 997, so u5 matches rows 5, 1002 and so on
  // up to 999996, which is 1,004 rows.
  query.subject = QStringLiteral("u5");
  for (auto _ : state) ours.Show(query);
}
void LogFilterQsql(benchmark::State& state) {
  Theirs theirs;
  for (auto _ : state) theirs.Show(QStringLiteral("subject = 'u5'"));
}

// The oldest row, at the end of the list.
void LogLastGardix(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) {
    ours.Show();
    ours.view.scrollToBottom();
    ours.Paint();
  }
}
void LogLastQsql(benchmark::State& state) {
  Theirs theirs;
  for (auto _ : state) {
    // The model loads rows in batches. Unless it fetches until nothing is left, the bottom of the
    // view is the last row loaded so far and not the oldest one.
    theirs.Show();
    while (theirs.model->canFetchMore()) theirs.model->fetchMore();
    theirs.view.scrollToBottom();
    theirs.Paint();
  }
}

}  // namespace

void RegisterLogBenchmarks() {
  using Run = void (*)(benchmark::State&);
  const std::pair<const char*, Run> cases[] = {
      {"LogOpen/gardix", LogOpenGardix},     {"LogOpen/qsql", LogOpenQsql}, {"LogFilter/gardix", LogFilterGardix},
      {"LogFilter/qsql", LogFilterQsql},     {"LogLast/gardix", LogLastGardix}, {"LogLast/qsql", LogLastQsql}};
  // The argument just labels the results with the row count; the cases do not read it.
  for (const auto& [name, run] : cases)
    benchmark::RegisterBenchmark(name, run)->Arg(kTrailRows)->Unit(benchmark::kMillisecond);
}

}  // namespace gardix::bench
