// Opening a users table and the first login on it (the file's key derivation, then the
// master's Argon2id check), for the table in SQLCipher 3's format that the tests keep
// (tests/data/sqlcipher3) and for the same table upgraded to the current format.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/PasswordHash.h"
#include "common/TableKey.h"
#include "platform/db/file/Rebuild.h"
#include "platform/db/file/Store.h"
#include "BenchTables.h"

namespace gardix::bench {

namespace {

namespace store = platform::db::store;

constexpr char kTablePassword[] = "tabela-v3";

QByteArray FixtureKey() { return QByteArray::fromStdString(TableKey(kTablePassword)); }

struct FormatTables {
  QTemporaryDir dir;
  QString version3 = dir.filePath(QStringLiteral("V3.DB"));
  QString current = dir.filePath(QStringLiteral("V4.DB"));

  FormatTables() {
    for (const QString& path : {version3, current}) {
      QFile::copy(QStringLiteral(GARDIX_FIXTURE_DIR "/sqlcipher3/USERS.DB"), path);
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    store::UpgradeTableFormat(current, FixtureKey());
  }
};

FormatTables& Tables() {
  static FormatTables tables;
  return tables;
}

void OpenAndLogIn(benchmark::State& state, const QString& path) {
  const QByteArray key = FixtureKey();
  for (auto _ : state) {
    store::OpenedTable t = store::OpenTableFile(path, {key});
    platform::db::sql::Statement find(
        t.conn.Handle(), QStringLiteral("SELECT \"Password\" FROM records WHERE \"User Name\" = 'master'"));
    if (!find.Step() || !VerifyPassword(find.Value(0).toString().toStdString(), "gardix"))
      state.SkipWithError("the master does not log in");
  }
}

}  // namespace

void RegisterFormatBenchmarks() {
  benchmark::RegisterBenchmark("OpenAndLogIn/sqlcipher3", [](benchmark::State& state) {
    OpenAndLogIn(state, Tables().version3);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OpenAndLogIn/sqlcipher4", [](benchmark::State& state) {
    OpenAndLogIn(state, Tables().current);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace gardix::bench
