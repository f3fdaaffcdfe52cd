// The engine under real processes: load (writers and readers on one table) and
// kill -9 in the middle of posts, rebuilds, creations and key changes. Prints what
// was lost or damaged; every figure should be 0. Usage: gardix_engine_stress [trials]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

#include "platform/db/Database.h"
#include "platform/db/Engine.h"
#include "platform/db/Session.h"
#include "platform/db/file/Sql.h"
#include "platform/db/Table.h"

namespace {

namespace db = gardix::platform::db;

// The length is given because the key holds a zero byte, at which a plain C string would end: 6 +
// 1 + 3 = 10 bytes.
const QByteArray kKey("stress\0key", 10);

// Describes the one table shape used by all the tests. Key fields are numbered from 1, so the
// primary index is on Name and the second on Level, then Name. An empty key describes an
// unprotected table.
db::CRTblDesc Desc(const std::string& name, const QByteArray& key) {
  db::CRTblDesc d;
  d.szTblName = name;
  d.szTblType = "PARADOX";
  d.bProtected = !key.isEmpty();
  // Copied with its length, to keep the zero byte inside the key.
  d.szPassword.assign(key.constData(), static_cast<std::size_t>(key.size()));
  d.bPack = true;
  const struct {
    const char* name;
    std::uint16_t type, subType;
    std::int16_t units;
  } fields[] = {{"Name", db::fldZSTRING, 0, 10}, {"Id", db::fldINT32, db::fldstAUTOINC, 1}, {"Level", db::fldINT32, 0, 1}};
  for (const auto& f : fields) {
    d.pfldDesc.emplace_back();
    d.pfldDesc.back().szName = f.name;
    d.pfldDesc.back().iFldType = f.type;
    d.pfldDesc.back().iSubType = f.subType;
    d.pfldDesc.back().iUnits1 = f.units;
  }
  d.iFldCount = 3;
  db::IDXDesc primary;
  primary.aiKeyFld[0] = 1;
  primary.iFldsInKey = 1;
  primary.SetFlags(db::idxPrimary | db::idxUnique | db::idxMaintained);
  db::IDXDesc byLevel;
  byLevel.szName = "by Level";
  byLevel.aiKeyFld[0] = 3;
  byLevel.aiKeyFld[1] = 1;
  byLevel.iFldsInKey = 2;
  byLevel.SetFlags(db::idxMaintained | db::idxCaseInsensitive);
  d.pidxDesc = {primary, byLevel};
  // One operation for each of the two indexes above.
  d.pecrIdxOp.assign(2, db::crADD);
  d.iIdxCount = 2;
  return d;
}

// A fresh folder for each test, deleted with its contents when the object goes.
struct Dir {
  QTemporaryDir tmp;
  db::TDatabase database;
  Dir() {
    database.SetParamValue(QStringLiteral("PATH"), tmp.path());
    database.Open();
  }
  QString Path(const char* file) const { return QDir(tmp.path()).filePath(QString::fromLatin1(file)); }
};

// Creates the table through the engine but fills it by plain SQL in one transaction, which is
// quicker than posting records one by one. Names run n0, n1 and so on; Level is i % 10.
void Fill(Dir& d, const QByteArray& key, int count) {
  db::Check(db::DbiCreateTable(d.database.Handle(), false, Desc("T", key)));
  db::sql::Connection conn(d.Path("T.DB"), SQLITE_OPEN_READWRITE, key);
  conn.Exec(QStringLiteral("BEGIN"));
  db::sql::Statement put(conn.Handle(), QStringLiteral("INSERT INTO records (\"Name\", \"Level\") VALUES (?, ?)"));
  for (int i = 0; i < count; ++i) {
    put.Bind({QStringLiteral("n%1").arg(i), i % 10});
    put.Step();
  }
  conn.Exec(QStringLiteral("COMMIT"));
}

// Opens with exactly one of `keys`: the count of records, or -1 when none opens it
// or its integrity check fails.
int CheckedCount(const QString& path, const QList<QByteArray>& keys) {
  // A key that does not fit throws and the next one is tried. A file that opens but fails the
  // check gives -1 at once.
  for (const QByteArray& key : keys) {
    try {
      // Read-write: a killed writer's journal is rolled back first, as any program would.
      db::sql::Connection conn(path, SQLITE_OPEN_READWRITE, key);
      // With no schema there is no records table to count, so this key does not count as having
      // opened it.
      if (conn.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")) == 0) continue;
      db::sql::Statement st(conn.Handle(), QStringLiteral("PRAGMA integrity_check"));
      if (!st.Step() || st.Value(0).toString() != QStringLiteral("ok")) return -1;
      st.Reset();
      return static_cast<int>(conn.Scalar(QStringLiteral("SELECT count(*) FROM records")));
    } catch (const db::EDBEngineError&) {
    }
  }
  return -1;
}

int Leftovers(const Dir& d) {
  // The names start with a dot, so they are listed just because Hidden is asked for.
  return static_cast<int>(QDir(d.tmp.path()).entryList({QStringLiteral(".gardix-*")}, QDir::Files | QDir::Hidden).size());
}

// Runs `work` in a child and kills it after a random delay up to `maxMs`.
void KillDuring(int maxMs, const std::function<void()>& work) {
  // Output still in the buffer would be copied into the child by fork.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      work();
    } catch (...) {
    }
    // The child must not return from here: it would go on running the parent's test, and its Dir
    // would delete the folder under the parent.
    _exit(0);
  }
  // The delay is 0 to maxMs - 1 milliseconds. Work that finishes sooner is not interrupted, and
  // that trial then checks a completed operation.
  usleep(static_cast<useconds_t>(QRandomGenerator::global()->bounded(maxMs) * 1000));
  kill(pid, SIGKILL);
  // Waits until the child is really gone, so its file locks are released before the caller looks
  // at the table.
  waitpid(pid, nullptr, 0);
}

// ---- load ----

void Load() {
  Dir d;
  Fill(d, kKey, 1);  // "n0", Level 0: the counter
  constexpr int kWriters = 8, kReaders = 2, kEach = 1000;
  int pipes[2];
  if (pipe(pipes) != 0) std::abort();
  std::vector<pid_t> pids;
  std::fflush(stdout);
  // Processes 0 to 7 write, 8 and 9 read.
  for (int w = 0; w < kWriters + kReaders; ++w) {
    const pid_t pid = fork();
    if (pid != 0) {
      pids.push_back(pid);
      continue;
    }
    db::Session().AddPassword(kKey);
    db::TTable t;
    t.SetDatabaseName(d.tmp.path());
    t.SetTableName(QStringLiteral("T"));
    int done = 0, errors = 0;
    // A writer runs until 1,000 posts have succeeded, a reader for 1,000 searches. The limit of
    // 50,000 attempts ends a writer that keeps failing.
    for (int i = 0; (w < kWriters ? done < kEach : i < kEach) && i < 50 * kEach; ++i) {
      try {
        if (!t.Active()) t.Open();
        if (!t.FindKey({QStringLiteral("n0")})) ++errors;
        if (w >= kWriters) continue;
        t.Edit();
        // Read, add one, write back: if two writers could both post from the same old value, one
        // increment would vanish and the counter would fall short.
        t.FieldByName(QStringLiteral("Level")).SetAsInteger(t.FieldByName(QStringLiteral("Level")).AsInteger() + 1);
        t.Post();
        ++done;
      } catch (const db::EDBEngineError& e) {
        // Another writer was first, or held the table past the busy wait: try again.
        if (e.ErrorCode() != db::DBIERR_RECCHANGED && e.ErrorCode() != db::DBIERR_LOCKED) ++errors;
        // Drops the failed edit, so that the next attempt starts by finding the record again.
        t.Cancel();
      } catch (const std::exception&) {
        ++errors;
        t.Cancel();
      }
    }
    // The two numbers go out in a single small write, which a pipe keeps whole, so reports from
    // different children cannot mix.
    const int report[2] = {done, errors};
    if (write(pipes[1], report, sizeof report) != sizeof report) _exit(1);
    _exit(0);
  }
  // With the parent's write end closed, reading ends when the last child exits, even if one died
  // without reporting.
  close(pipes[1]);
  int posted = 0, errors = 0;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    int report[2] = {0, 0};
    if (read(pipes[0], report, sizeof report) == sizeof report) {
      posted += report[0];
      errors += report[1];
    }
  }
  for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
  db::sql::Connection conn(d.Path("T.DB"), SQLITE_OPEN_READONLY, kKey);
  // The counter began at 0 and a successful post adds 1, so it must equal the posts reported: 8 x
  // 1,000 = 8,000 when all writers finish.
  const qint64 counter = conn.Scalar(QStringLiteral("SELECT \"Level\" FROM records WHERE \"Name\" = 'n0'"));
  std::printf("load: %d writers x %d posts, %d readers: %d posts reported, counter %lld, lost updates %lld, "
              "unexpected errors %d\n",
              kWriters, kEach, kReaders, posted, counter, posted - counter, errors);
}

// ---- kill -9 ----

void KilledPosts(int trials) {
  Dir d;
  Fill(d, kKey, 0);
  int lost = 0, damaged = 0;
  for (int trial = 0; trial < trials; ++trial) {
    int pipes[2];
    if (pipe(pipes) != 0) std::abort();
    KillDuring(300, [&] {
      close(pipes[0]);
      db::Session().AddPassword(kKey);
      db::TTable t;
      t.SetDatabaseName(d.tmp.path());
      t.SetTableName(QStringLiteral("T"));
      t.Open();
      for (int i = 0;; ++i) {
        // Keeps names apart across trials: trial 3, post 7 is p300007. This holds while a trial
        // makes fewer than 100,000 posts.
        const int id = trial * 100000 + i;
        t.Insert();
        t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("p%1").arg(id));
        t.Post();
        if (write(pipes[1], &id, sizeof id) != sizeof id) return;  // reported committed
      }
    });
    // Otherwise the loop below would wait forever for its own process to write.
    close(pipes[1]);
    std::set<int> reported;
    int id = 0;
    while (read(pipes[0], &id, sizeof id) == sizeof id) reported.insert(id);
    close(pipes[0]);
    db::sql::Connection conn(d.Path("T.DB"), SQLITE_OPEN_READWRITE, kKey);
    // A post killed between its commit and its report is missing from the set, so it is not
    // judged. A reported one must be there exactly once; a duplicate counts as lost too.
    for (const int r : reported) {
      if (conn.Scalar(QStringLiteral("SELECT count(*) FROM records WHERE \"Name\" = 'p%1'").arg(r)) != 1) ++lost;
    }
    // Closed first, so that the check opens the file with no other connection on it.
    conn.Close();
    if (CheckedCount(d.Path("T.DB"), {kKey}) < 0) ++damaged;
  }
  std::printf("kill -9 during posts: %d trials, lost commits %d, damaged tables %d\n", trials, lost, damaged);
}

void KilledRebuilds(int trials, int records) {
  Dir d;
  Fill(d, kKey, records);
  int bad = 0;
  for (int trial = 0; trial < trials; ++trial) {
    KillDuring(1500, [&] {
      db::CRTblDesc desc = Desc("T", kKey);
      desc.iFldCount = 0;
      db::Check(db::DbiDoRestructure(d.database.Handle(), 1, desc, nullptr, nullptr, nullptr, false));
    });
    // Whether the kill left the old file or the rebuilt one, the number of records must be the
    // same.
    if (CheckedCount(d.Path("T.DB"), {kKey}) != records) ++bad;
  }
  std::printf("kill -9 during rebuilds of %d records: %d trials, tables lost, short or damaged %d, leftovers %d\n",
              records, trials, bad, Leftovers(d));
}

void KilledCreations(int trials) {
  Dir d;
  int bad = 0, leftoversBefore = 0;
  for (int trial = 0; trial < trials; ++trial) {
    const std::string name = "C" + std::to_string(trial);
    KillDuring(30, [&] { db::Check(db::DbiCreateTable(d.database.Handle(), false, Desc(name, kKey))); });
    const QString path = d.Path((name + ".DB").c_str());
    // No file at all is a fair outcome. If the name exists, it must be a whole, empty table: -1 or
    // any other count is bad.
    if (QFile::exists(path) && CheckedCount(path, {kKey}) != 0) ++bad;
    // Added up after each trial, so a temporary that stays is counted again each time.
    leftoversBefore += Leftovers(d);
  }
  db::Check(db::DbiCreateTable(d.database.Handle(), false, Desc("LAST", kKey)));  // the next creation cleans up
  std::printf("kill -9 during creations: %d trials, half-made tables %d, temporaries seen %d, left after the next "
              "creation %d\n",
              trials, bad, leftoversBefore, Leftovers(d));
}

void KilledKeyChanges(int trials, int records) {
  Dir d;
  Fill(d, {}, records);
  int bad = 0;
  for (int trial = 0; trial < trials; ++trial) {
    KillDuring(800, [&] {
      db::Check(db::DbiChangeTableKey(d.database.Handle(), "T", QByteArray(), kKey));
    });
    // Either key may be the right one, depending on whether the change was finished before the
    // kill.
    if (CheckedCount(d.Path("T.DB"), {QByteArray(), kKey}) != records) ++bad;
    // Back to plain for the next trial, whichever way the last one ended.
    const bool encrypted = db::DbiChangeTableKey(d.database.Handle(), "T", QByteArray(), QByteArray()) != 0;
    if (encrypted) db::Check(db::DbiChangeTableKey(d.database.Handle(), "T", kKey, QByteArray()));
  }
  std::printf("kill -9 during key changes of %d records: %d trials, tables lost, short or damaged %d, leftovers %d\n",
              records, trials, bad, Leftovers(d));
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument there are 50 trials, and the creation and key change tests run half of them,
  // 25.
  const int trials = argc > 1 ? std::atoi(argv[1]) : 50;
  // Line buffering shows each result as soon as its test ends, even when the output goes to a
  // file; it has to be set before anything is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Load();
  KilledPosts(trials);
  KilledRebuilds(trials, 100000);
  KilledCreations(trials / 2);
  KilledKeyChanges(trials / 2, 20000);
  return 0;
}
