#include "platform/db/file/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <array>

#include "platform/core/Strings.h"
#include "platform/db/DescriptorJson.h"
#include "platform/db/file/Collation.h"

namespace gardix::platform::db::store {

using sql::Fail;

namespace {

using gardix::platform::core::ToQString;

QString ColumnDefinition(const Field& f) {
  if (f.autoInc) return sql::Quote(f.name) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
  if (f.text) return sql::Quote(f.name) + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
  return sql::Quote(f.name) + QStringLiteral(" INTEGER");
}

// See docs/formats.md, "3. Indexes and the case-insensitive collation".
QString IndexStatement(const QString& schema, const CRTblDesc& desc, int position) {
  const IDXDesc& idx = desc.pidxDesc[position];
  QStringList columns;
  for (int k = 0; k < idx.iFldsInKey; ++k) {
    const FLDDesc& f = desc.pfldDesc[idx.aiKeyFld[k] - 1];
    QString col = sql::Quote(ToQString(f.szName));
    if (idx.bCaseInsensitive && f.iFldType == fldZSTRING)
      col += QStringLiteral(" COLLATE ") + QLatin1String(kCaseInsensitiveCollation);
    columns << col;
  }
  const bool unique = idx.bUnique || idx.bPrimary;
  return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
      .arg(unique ? QStringLiteral("UNIQUE ") : QString(), sql::Quote(schema), IndexName(position), DataTable(),
           columns.join(QStringLiteral(", ")));
}

// A bad key and a lock held by another program must read differently: the lock
// shows before any page is decrypted.
void Probe(sql::Connection& conn, const QString& path, DBIResult otherwise, const QString& why) {
  const int rc = conn.TryExec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
  if (rc == SQLITE_OK) return;
  if (sql::CodeFor(rc) == DBIERR_LOCKED)
    Fail(DBIERR_LOCKED, QStringLiteral("%1 is held by another program").arg(path));
  if (otherwise == DBIERR_HEADERCORRUPT && (rc & 0xff) == SQLITE_PERM)
    Fail(DBIERR_NOTSUFFTABLERIGHTS, QStringLiteral("%1: no right to read it").arg(path));
  Fail(otherwise, why);
}

// See docs/formats.md, "1. The table file" and "2. The descriptor".
CRTblDesc ReadDescriptor(sql::Connection& conn, const QString& path) {
  QByteArray body;
  try {
    sql::Statement st(conn.Handle(), QStringLiteral("SELECT body FROM %1 WHERE id = 1").arg(DescriptorTable()));
    if (!st.Step()) FailDescriptor(DescriptorRead::NotOurs, path);
    body = st.Value(0).toString().toUtf8();
    st.Reset();
    sql::Statement probe(conn.Handle(), QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(DataTable()));
  } catch (const EDBEngineError& e) {
    if (e.ErrorCode() != DBIERR_HEADERCORRUPT) throw;
    FailDescriptor(DescriptorRead::NotOurs, path);
  }
  CRTblDesc desc;
  if (const DescriptorRead read = DescriptorFromJson(body, desc); read != DescriptorRead::Read)
    FailDescriptor(read, path);
  try {
    return Normalized(desc);
  } catch (const EDBEngineError&) {
    FailDescriptor(DescriptorRead::NotOurs, path);
  }
}

}  // namespace

QString DataTable() { return QStringLiteral("records"); }
QString DescriptorTable() { return QStringLiteral("gardix_descriptor"); }
QString CountTable() { return QStringLiteral("gardix_count"); }
QString IndexName(int position) { return QStringLiteral("gardix_idx%1").arg(position); }
QString BesideTable(const QString& suffix) { return QStringLiteral("gardix_side_") + suffix; }

void CopyBeside(sql::Connection& conn, const QString& schema) {
  // The engine keeps each object's CREATE text without a schema: it is made again
  // under `schema`, tables before their indexes.
  static const QRegularExpression kHead(QStringLiteral("^(CREATE (?:UNIQUE )?(?:TABLE|INDEX) )(?:IF NOT EXISTS )?"));
  const QString target = sql::Quote(schema) + QLatin1Char('.');
  sql::Statement objects(conn.Handle(), QStringLiteral("SELECT type, name, sql FROM main.sqlite_master "
                                                       "WHERE tbl_name LIKE 'gardix\\_side\\_%' ESCAPE '\\' "
                                                       "AND sql IS NOT NULL ORDER BY type = 'index', rowid"));
  std::vector<std::pair<QString, QString>> made;  // tables to fill, and how each was made
  while (objects.Step()) {
    QString text = objects.Value(2).toString();
    text.replace(kHead, QStringLiteral("\\1") + target);
    made.emplace_back(objects.Value(0).toString() == QStringLiteral("table") ? objects.Value(1).toString() : QString(),
                      text);
  }
  for (const auto& [table, text] : made) {
    conn.Exec(text);
    if (!table.isEmpty())
      conn.Exec(QStringLiteral("INSERT INTO %1%2 SELECT * FROM main.%2").arg(target, sql::Quote(table)));
  }
}

QString ColumnList(const CRTblDesc& desc) {
  QStringList columns;
  for (const Field& f : FieldsOf(desc)) columns << ColumnDefinition(f);
  return columns.join(QStringLiteral(", "));
}

// See docs/formats.md, "1. The table file".
void CreateSchema(sql::Connection& conn, const QString& schema, const CRTblDesc& desc, bool withIndexes) {
  conn.Exec(QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(sql::Quote(schema), DataTable(), ColumnList(desc)));
  conn.Exec(QStringLiteral("CREATE TABLE %1.%2 (id INTEGER PRIMARY KEY CHECK (id = 1), body TEXT NOT NULL)")
                .arg(sql::Quote(schema), DescriptorTable()));
  sql::Statement put(conn.Handle(), QStringLiteral("INSERT INTO %1.%2 (id, body) VALUES (1, ?)")
                                        .arg(sql::Quote(schema), DescriptorTable()));
  put.Bind({QString::fromUtf8(DescriptorToJson(desc))});
  put.Step();
  if (withIndexes) CreateIndexes(conn, schema, desc);
  KeepCount(conn, schema);
}

void CreateIndexes(sql::Connection& conn, const QString& schema, const CRTblDesc& desc) {
  for (int i = 0; i < static_cast<int>(desc.pidxDesc.size()); ++i) conn.Exec(IndexStatement(schema, desc, i));
}

// The triggers run in the transaction of the insert or delete, whichever program
// (of whatever version) writes, so the count is always that of the records. A
// rebuild drops them with the records table; KeepCount makes them again.
void KeepCount(sql::Connection& conn, const QString& schema) {
  const QString s = sql::Quote(schema);
  for (const char* name : {"gardix_count_insert", "gardix_count_delete"})
    conn.Exec(QStringLiteral("DROP TRIGGER IF EXISTS %1.%2").arg(s, QLatin1String(name)));
  conn.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (id INTEGER PRIMARY KEY CHECK (id = 1), n INTEGER NOT NULL)")
                .arg(s, CountTable()));
  conn.Exec(QStringLiteral("INSERT OR REPLACE INTO %1.%2 (id, n) SELECT 1, count(*) FROM %1.%3")
                .arg(s, CountTable(), DataTable()));
  conn.Exec(QStringLiteral("CREATE TRIGGER %1.gardix_count_insert AFTER INSERT ON %2 BEGIN "
                           "UPDATE %3 SET n = n + 1 WHERE id = 1; END")
                .arg(s, DataTable(), CountTable()));
  conn.Exec(QStringLiteral("CREATE TRIGGER %1.gardix_count_delete AFTER DELETE ON %2 BEGIN "
                           "UPDATE %3 SET n = n - 1 WHERE id = 1; END")
                .arg(s, DataTable(), CountTable()));
}

bool HasCountTable(sql::Connection& conn) {
  return conn.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                         .arg(CountTable())) > 0;
}

std::optional<qint64> KeptCount(sql::Link& conn) {
  // The triggers' presence is read with the count, in the same snapshot.
  sql::Query& st = conn.Prepared(
      QStringLiteral("SELECT n FROM %1 WHERE id = 1 AND n >= 0 AND (SELECT count(*) FROM sqlite_master WHERE "
                     "type = 'trigger' AND tbl_name = '%2' AND name IN ('gardix_count_insert', "
                     "'gardix_count_delete')) = 2")
          .arg(CountTable(), DataTable()));
  st.Bind({});
  std::optional<qint64> n;
  if (st.Step()) n = st.Int64(0);
  st.Reset();
  return n;
}

namespace {

// See docs/formats.md, "5. The retired mark".
constexpr int kRetiredMark = 0x52455449;  // "RETI" in the file header's user version
constexpr int kOpenAttempts = 3;

QString DamagedText(const QString& path) { return QStringLiteral("%1 is not a table or is damaged").arg(path); }

// Checked whole under the engine's read lock, taken (and a killed writer's journal
// rolled back) by the probe and held to the end of this.
void ProbePlain(sql::Connection& conn, const QString& path) {
  conn.Exec(QStringLiteral("BEGIN"));
  const auto end = qScopeGuard([&conn] { conn.TryExec(QStringLiteral("COMMIT")); });
  Probe(conn, path, DBIERR_HEADERCORRUPT, DamagedText(path));
  if (PlainFileCutShort(path)) Fail(DBIERR_HEADERCORRUPT, DamagedText(path));
}

// See docs/formats.md, "4. Key derivation".
constexpr int kCurrentPageSize = 4096;
constexpr int kVersion3PageSize = 1024;

// SQLCipher's check of every page's HMAC with the connection's key. The key is the
// file's when page 1 passes; whatever else fails is then damage.
struct PageCheck {
  bool firstPageOpens = true;
  int failing = 0;      // pages whose HMAC fails
  int firstFailing = 0;
  int endsInside = 0;   // the page the file ends inside, if any
};

int PageNumberAfter(const QString& row, const QString& prefix) {
  return row.startsWith(prefix) ? row.mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toInt() : 0;
}

// Reads the whole file: only after something failed.
PageCheck CheckPages(sql::Connection& conn) {
  PageCheck check;
  try {
    sql::Statement st(conn.Handle(), QStringLiteral("PRAGMA cipher_integrity_check"));
    while (st.Step()) {
      const QString row = st.Value(0).toString();
      if (const int page = PageNumberAfter(row, QStringLiteral("HMAC verification failed for page ")); page > 0) {
        if (page == 1) check.firstPageOpens = false;
        if (check.failing++ == 0) check.firstFailing = page;
      } else if (const int last = PageNumberAfter(row, QStringLiteral("page ")); last > 0) {
        if (last == 1) check.firstPageOpens = false;
        check.endsInside = last;
      } else {
        check.firstPageOpens = false;  // no key to check with, or the file did not read
      }
    }
  } catch (const EDBEngineError&) {
    check.firstPageOpens = false;
  }
  return check;
}

// `probeResult`: what reading the schema gave. With every page there intact, SQLite
// finds a file corrupt at once only when it holds fewer pages than its header counts.
QString Findings(const PageCheck& check, int probeResult) {
  QStringList found;
  if (check.failing == 1)
    found << QStringLiteral("page %1 fails its check").arg(check.firstFailing);
  else if (check.failing > 1)
    found << QStringLiteral("%1 pages fail their check, the first is page %2").arg(check.failing).arg(check.firstFailing);
  if (check.endsInside > 0) found << QStringLiteral("the file ends inside page %1").arg(check.endsInside);
  if (found.isEmpty() && (probeResult & 0xff) == SQLITE_CORRUPT)
    found << QStringLiteral("the file is shorter than its header says");
  return found.join(QStringLiteral("; "));
}

[[noreturn]] void FailDamaged(const QString& path, const QString& found) {
  Fail(DBIERR_HEADERCORRUPT, QStringLiteral("%1 is damaged: %2").arg(path, found));
}

// Every byte SQLCipher writes (salt, ciphertext, IV, HMAC) is as good as random: in a
// page of the smaller size, a run of 8 equal bytes or fewer than 128 distinct values
// has odds below 1 in 10^13.
bool LooksEncrypted(const QByteArray& page) {
  constexpr int kLongestRun = 8;
  constexpr int kFewestValues = 128;
  std::array<bool, 256> seen{};
  int values = 0;
  int run = 0;
  for (int i = 0; i < page.size(); ++i) {
    run = (i > 0 && page[i] == page[i - 1]) ? run + 1 : 1;
    if (run >= kLongestRun) return false;
    bool& s = seen[static_cast<unsigned char>(page[i])];
    if (!s) ++values;
    s = true;
  }
  return values >= kFewestValues;
}

// When no key opens the file, only what no intact table shows tells damage from a
// wrong password; empty when it looks intact. No table of either format is smaller
// than one page of the current one.
QString DamageWithoutKey(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  if (size < kCurrentPageSize) return QStringLiteral("it is shorter than one page");
  if (size % kVersion3PageSize != 0) return QStringLiteral("it ends inside a page");
  const QByteArray start = file.read(kCurrentPageSize);
  for (int at = 0; at < start.size(); at += kVersion3PageSize) {
    if (!LooksEncrypted(start.mid(at, kVersion3PageSize)))
      return QStringLiteral("the start of the file does not look encrypted");
  }
  return {};
}

// Whether the connection's key opens the file, under the engine's read lock as for a
// plain file. The probe reads page 1 only: the whole-file check runs only once no
// key opened it, so a wrong key or a table of the older format costs no more than a probe.
int Probed(sql::Connection& conn, const QString& path) {
  // A lock shows before any page is decrypted.
  const int rc = conn.TryExec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
  if (sql::CodeFor(rc) == DBIERR_LOCKED) Fail(DBIERR_LOCKED, QStringLiteral("%1 is held by another program").arg(path));
  return rc;
}

bool OpensWithKey(sql::Connection& conn, const QString& path) {
  conn.Exec(QStringLiteral("BEGIN"));
  const auto end = qScopeGuard([&conn] { conn.TryExec(QStringLiteral("COMMIT")); });
  if (Probed(conn, path) != SQLITE_OK) return false;
  // The key opened page 1, so it is the file's; SQLite reads a last page cut short as if it were whole.
  const qint64 pageSize = conn.Scalar(QStringLiteral("PRAGMA cipher_page_size"));
  const qint64 size = QFileInfo(path).size();
  if (pageSize > 0 && size % pageSize != 0)
    FailDamaged(path, QStringLiteral("the file ends inside page %1").arg(size / pageSize + 1));
  return true;
}

// When no key opened the file: one that opens page 1 is the file's, and what failed
// past page 1 is damage. Reads the whole file, once per key and format.
void FailIfDamagedPastPageOne(const QString& path, int flags, const QList<QByteArray>& keys) {
  for (const QByteArray& key : keys) {
    for (const sql::CipherFormat format : {sql::CipherFormat::Current, sql::CipherFormat::Version3}) {
      sql::Connection conn(path, flags, key, format);
      conn.Exec(QStringLiteral("BEGIN"));
      const auto end = qScopeGuard([&conn] { conn.TryExec(QStringLiteral("COMMIT")); });
      const int rc = Probed(conn, path);
      const QString why = QString::fromUtf8(sqlite3_errmsg(conn.Handle()));
      const PageCheck check = CheckPages(conn);
      if (!check.firstPageOpens) continue;
      if (const QString found = Findings(check, rc); !found.isEmpty()) FailDamaged(path, found);
      FailDamaged(path, why);
    }
  }
}

// Opens the connection: `keys` are tried in turn on an encrypted file; `strict` also
// refuses a key for a plain file and no key for an encrypted one.
void Connect(OpenedTable& t, const QList<QByteArray>& keys, bool strict) {
  const int flags = t.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (Sniff(t.path) == FileKind::Plain) {
    if (strict && !keys.value(0).isEmpty())
      Fail(DBIERR_INVALIDPASSWORD, QStringLiteral("%1 has no table password, but one was given").arg(t.path));
    t.conn = sql::Connection(t.path, flags, {});
    ProbePlain(t.conn, t.path);
    return;
  }
  QList<QByteArray> tried;
  for (const QByteArray& key : keys) {
    if (key.isEmpty() || tried.contains(key)) continue;
    tried << key;
    for (const sql::CipherFormat format : {sql::CipherFormat::Current, sql::CipherFormat::Version3}) {
      sql::Connection conn(t.path, flags, key, format);
      if (!OpensWithKey(conn, t.path)) continue;
      t.conn = std::move(conn);
      t.key = key;
      t.format = format;
      return;
    }
  }
  FailIfDamagedPastPageOne(t.path, flags, tried);
  // Asking for the password again would not help here: no password opens such a file.
  if (const QString damage = DamageWithoutKey(t.path); !damage.isEmpty()) {
    Fail(DBIERR_HEADERCORRUPT,
         tried.isEmpty()
             ? QStringLiteral("%1 is damaged, or not a table: it is not a plain table, and %2").arg(t.path, damage)
             : QStringLiteral("%1 is damaged, or not this password: no password given opens its first page, and %2")
                   .arg(t.path, damage));
  }
  Fail(DBIERR_INVALIDPASSWORD, tried.isEmpty() ? QStringLiteral("%1 is protected and no table password was given").arg(t.path)
                                               : QStringLiteral("%1: the table password does not open it").arg(t.path));
}

OpenedTable OpenOnce(const QString& path, const QList<QByteArray>& keys, bool strict) {
  OpenedTable t;
  t.path = path;
  t.lock = FileLock(path);
  const SameFileScope scope(t.lock, path);
  t.readOnly = ReadOnlyFile(path);
  Connect(t, keys, strict);
  try {
    // Marked but still in place under our lock: a key change was killed before its
    // rename, and the file is the table.
    if (IsRetired(t.conn) && !t.readOnly) {
      sql::WriteTransaction tx(t.conn);
      MarkRetired(t.conn, false);
      tx.Commit();
    }
    t.desc = ReadDescriptor(t.conn, path);
    t.schemaVersion = t.conn.Scalar(QStringLiteral("PRAGMA schema_version"));
    t.keptCount = HasCountTable(t.conn);
  } catch (const EDBEngineError& e) {
    if (e.ErrorCode() == DBIERR_HEADERCORRUPT) FailIfDamaged(t);
    throw;
  }
  t.desc.szTblName = QFileInfo(path).fileName().toStdString();
  t.desc.bProtected = !t.key.isEmpty();
  t.desc.szPassword.clear();
  t.fileId = t.lock.Id();
  t.dataVersion = DataVersion(t.conn);
  return t;
}

OpenedTable Open(const QString& path, const QList<QByteArray>& keys, bool strict) {
  RemoveLeftovers(QFileInfo(path).absolutePath());
  for (int attempt = 1;; ++attempt) {
    try {
      return OpenOnce(path, keys, strict);
    } catch (const EDBEngineError& e) {
      // Replaced while we opened it: the new file is there now.
      if (e.ErrorCode() != DBIERR_RECCHANGED || attempt == kOpenAttempts) throw;
    }
  }
}

}  // namespace

OpenedTable OpenTableFile(const QString& path, const QList<QByteArray>& passwords) {
  return Open(path, passwords, false);
}

OpenedTable OpenTableWithKey(const QString& path, const QByteArray& key) { return Open(path, {key}, true); }

void CreateTableFile(const QString& path, const CRTblDesc& desc, bool overwrite) {
  const QFileInfo dir(QFileInfo(path).absolutePath());
  if (!dir.isDir()) Fail(DBIERR_OSACCESS, QStringLiteral("the directory %1 does not exist").arg(dir.filePath()));
  if (!dir.isWritable())
    Fail(DBIERR_NOTSUFFTABLERIGHTS, QStringLiteral("no right to create files in %1").arg(dir.filePath()));
  RemoveLeftovers(dir.filePath());
  TempFile temp(path);
  {
    sql::Connection conn(temp.Path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, KeyOf(desc));
    sql::WriteTransaction tx(conn);
    CreateSchema(conn, QStringLiteral("main"), desc, true);
    tx.Commit();
  }
  if (!overwrite || !QFileInfo::exists(path)) return temp.MoveTo(path, !overwrite);
  // Programs that hold the old file see that it was replaced.
  FileLock old(path);
  if (!old.Lock(true)) Fail(DBIERR_LOCKED, QStringLiteral("%1 is in use by another program").arg(path));
  temp.MoveTo(path, false);
}

void MarkRetired(sql::Connection& conn, bool retired) {
  conn.Exec(QStringLiteral("PRAGMA user_version = %1").arg(retired ? kRetiredMark : 0));
}

bool IsRetired(sql::Connection& conn) {
  return conn.Scalar(QStringLiteral("PRAGMA user_version")) == kRetiredMark;
}

void FailIfDamaged(OpenedTable& t) {
  if (t.key.isEmpty()) return;
  // Under the engine's read lock, unless a transaction holds one already: another
  // program's commit under way could make whole pages look damaged.
  const bool ownRead = sqlite3_get_autocommit(t.conn.Handle()) != 0 && t.conn.TryExec(QStringLiteral("BEGIN")) == SQLITE_OK;
  const auto end = qScopeGuard([&] {
    if (ownRead) t.conn.TryExec(QStringLiteral("COMMIT"));
  });
  if (ownRead) Probed(t.conn, t.path);
  if (const QString found = Findings(CheckPages(t.conn), SQLITE_OK); !found.isEmpty()) FailDamaged(t.path, found);
}

bool SchemaChanged(OpenedTable& t) {
  try {
    return t.conn.Scalar(QStringLiteral("PRAGMA schema_version")) != t.schemaVersion;
  } catch (const EDBEngineError&) {
    return false;
  }
}

unsigned DataVersion(sql::Connection& conn) {
#ifdef SQLITE_FCNTL_DATA_VERSION
  // The pager's counter as of the last read: no statement, no file access.
  unsigned version = 0;
  sqlite3_file_control(conn.Handle(), "main", SQLITE_FCNTL_DATA_VERSION, &version);
  return version;
#else
  // Older engines: a read of the file header, still no check of our own per read.
  sql::Statement& st = conn.Cached(QStringLiteral("PRAGMA data_version"));
  const unsigned version = st.Step() ? static_cast<unsigned>(st.Int64(0)) : 0;
  st.Reset();
  return version;
#endif
}

void CheckAfterRead(OpenedTable& t) {
  if (DataVersion(t.conn) == t.dataVersion) return;
  if (FileId(t.path) != t.fileId || IsRetired(t.conn)) FailReplaced(t.path);
  // The version of the read that found the file unchanged.
  t.dataVersion = DataVersion(t.conn);
}

void CheckUnchanged(OpenedTable& t) {
  if (FileId(t.path) != t.fileId || IsRetired(t.conn) ||
      t.conn.Scalar(QStringLiteral("PRAGMA schema_version")) != t.schemaVersion)
    FailReplaced(t.path);
}

}  // namespace gardix::platform::db::store
