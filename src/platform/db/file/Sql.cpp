/*
 * Runs SQL against the table files through SQLCipher and turns the engine's result codes into the
 * DBIERR codes the callers raise. A Connection opens and keys a file, then hands out statements,
 * either temporary ones or ones from its cache that live until it closes. A Statement is bound,
 * stepped until it returns false, and may then be bound again. Failures reach Fail with the
 * engine's message, except in TryExec, which returns the raw result. The test iteration count is
 * the one setting shared by all connections of the process.
 */
#include "platform/db/file/Sql.h"

#include <cstdlib>
#include <mutex>

#include "platform/core/QtCompat.h"
#include "platform/db/file/Collation.h"

namespace gardix::platform::db::sql {

namespace {

// The message describes the handle's latest call, so it must be fetched before any reset or close.
// Without a handle only the general text for the code is left.
QString ErrorText(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return QString::fromUtf8(msg ? msg : sqlite3_errstr(rc));
}

// A file attached with a key (a rebuild's new file) takes the engine's process-wide
// default count, not its connection's: the default follows the setting, and goes
// back to the engine's own when the setting goes. Untouched while it is never set.
void UseDefaultKdfIterations(int testIterations) {
  static std::mutex mutex;
  static int applied = 0;
  static int engineOwn = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  if (applied == testIterations) return;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // Read only once, before the first override; read later, it would give the test count instead
    // of the engine's own.
    if (engineOwn == 0) {
      sqlite3_exec(
          db, "PRAGMA cipher_default_kdf_iter",
          [](void* out, int columns, char** values, char**) {
            if (columns > 0 && values[0]) *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
          },
          &engineOwn, nullptr);
    }
    // With the setting at 10 and then removed, the first pass applies 10 and a later one puts
    // engineOwn back. If engineOwn could not be read, the count is 0, nothing runs, and `applied`
    // stays so that the next connection tries again.
    const int count = testIterations != 0 ? testIterations : engineOwn;
    const QByteArray pragma = "PRAGMA cipher_default_kdf_iter = " + QByteArray::number(count);
    if (count > 0 && sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
      applied = testIterations;
  }
  sqlite3_close(db);
}
}  // namespace

DBIResult CodeFor(int sqliteResult) {
  // Connections report extended codes, whose low byte is the primary one: SQLITE_BUSY_SNAPSHOT is
  // 517, and 517 & 0xff is 5, SQLITE_BUSY, hence DBIERR_LOCKED.
  switch (sqliteResult & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return DBIERR_NONE;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DBIERR_LOCKED;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return DBIERR_NOTSUFFTABLERIGHTS;
    case SQLITE_CONSTRAINT:
      return DBIERR_KEYVIOL;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    // A missing table is a plain SQLITE_ERROR. ReadDescriptor relies on it arriving as
    // DBIERR_HEADERCORRUPT to tell that a file is not one of ours.
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_FORMAT:
    case SQLITE_MISMATCH:
      return DBIERR_HEADERCORRUPT;
    case SQLITE_FULL:
      return DBIERR_NODISKSPACE;
    default:
      return DBIERR_OSACCESS;
  }
}

// ---- Statement ----

Statement::Statement(sqlite3* db, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    Fail(CodeFor(rc), ErrorText(db, rc));
  }
}

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Raise(int rc) const {
  // The text is copied before the reset, which leaves the statement ready to be bound again.
  sqlite3* db = sqlite3_db_handle(stmt_);
  const QString text = ErrorText(db, rc);
  sqlite3_reset(stmt_);
  Fail(CodeFor(rc), text);
}

// Values go to parameters 1, 2, 3 and so on. The reset comes first because SQLite refuses to bind
// a statement in mid-run; clearing makes parameters beyond a shorter list NULL rather than left
// from the last run.
void Statement::Bind(const QList<QVariant>& values) {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  int index = 1;
  for (const QVariant& v : values) {
    int rc = SQLITE_OK;
    if (core::IsNull(v)) {
      rc = sqlite3_bind_null(stmt_, index);
    } else {
      switch (core::MetaTypeId(v)) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
          rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
          break;
        case QMetaType::Double:
          rc = sqlite3_bind_double(stmt_, index, v.toDouble());
          break;
        case QMetaType::QByteArray: {
          const QByteArray b = v.toByteArray();
          // SQLITE_TRANSIENT makes the engine copy the bytes, as `b` is gone before the statement
          // is stepped.
          rc = sqlite3_bind_blob(stmt_, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
          break;
        }
        default: {
          const QByteArray t = v.toString().toUtf8();
          rc = sqlite3_bind_text(stmt_, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
          break;
        }
      }
    }
    if (rc != SQLITE_OK) Raise(rc);
    ++index;
  }
}

// An empty array is bound as a blob of length zero, not as NULL, because constData() does not
// return null.
void Statement::BindBlob(int index, const QByteArray& bytes) {
  const int rc = sqlite3_bind_blob(stmt_, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Raise(rc);
}

void Statement::BindText(int index, const QString& text) {
  const QByteArray t = text.toUtf8();
  const int rc = sqlite3_bind_text(stmt_, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Raise(rc);
}

// After false the statement is already reset: its columns can no longer be read, and another Step
// would run it again with the same bindings.
bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(stmt_);  // release the read lock at once
    return false;
  }
  Raise(rc);
}

void Statement::Reset() { sqlite3_reset(stmt_); }

qint64 Statement::Int64(int column) const { return sqlite3_column_int64(stmt_, column); }

QVariant Statement::Value(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(stmt_, column));
    default: {
      // The text must be fetched before the byte count, since fetching may convert the value and
      // change its length. Blobs also come this way and are decoded as UTF-8.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
      return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)));
    }
  }
}

QString Statement::Text() const { return QString::fromUtf8(sqlite3_sql(stmt_)); }

int TestKdfIterations() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("GARDIX_TEST_KDF_ITER", &ok);
  return ok && n >= 1 && n <= kMaxTestKdfIterations ? n : 0;
}

// ---- Connection ----

Connection::Connection(const QString& path, int flags, const QByteArray& key, CipherFormat format) {
  // A failed open can still leave a handle, which holds the message and must be closed, in that
  // order.
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString text = ErrorText(db_, rc);
    Close();
    Fail(CodeFor(rc), path + QStringLiteral(": ") + text);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, BusyTimeoutMs());
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Statements are prepared once and bound again and again, LIMIT ? among them: a plan
  // that depended on the values bound would be prepared anew at every step.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
  // A passphrase, not a raw key: see docs/formats.md, "4. Key derivation".
  const int testIterations = TestKdfIterations();
  UseDefaultKdfIterations(testIterations);  // also unkeyed: a key may come with an attached file
  if (!key.isEmpty()) {
    int keyed = sqlite3_key(db_, key.constData(), static_cast<int>(key.size()));
    // Version 3 settings bring their own iteration count, so a test count has to be set after them
    // or it would be overwritten.
    if (keyed == SQLITE_OK && format == CipherFormat::Version3)
      keyed = TryExec(QStringLiteral("PRAGMA cipher_compatibility = 3"));
    // Both formats: an older table made outside the tests does not open under the setting either.
    if (keyed == SQLITE_OK && testIterations != 0)
      keyed = TryExec(QStringLiteral("PRAGMA kdf_iter = %1").arg(testIterations));
    if (keyed != SQLITE_OK) {
      const QString text = ErrorText(db_, keyed);
      Close();
      Fail(DBIERR_OSACCESS, QStringLiteral("%1: the table key could not be set: %2").arg(path, text));
    }
  }
  RegisterCollations(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(other.db_), cache_(std::move(other.cache_)) {
  other.db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() { Close(); }

// Cached statements are finalized before their handle is closed. With sqlite3_close_v2, a
// Statement still held elsewhere keeps the engine's handle alive until it is finalized too.
// Closing twice does nothing.
void Connection::Close() {
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Connection::Exec(const QString& text) {
  const int rc = TryExec(text);
  if (rc != SQLITE_OK) Fail(CodeFor(rc), ErrorText(db_, rc));
}

// Runs every statement in the text and discards rows, so a SELECT can serve as a probe for errors
// alone.
int Connection::TryExec(const QString& text) {
  return sqlite3_exec(db_, text.toUtf8().constData(), nullptr, nullptr, nullptr);
}

qint64 Connection::Scalar(const QString& query) {
  Statement st(db_, query);
  const qint64 v = st.Step() ? st.Int64(0) : 0;
  st.Reset();
  return v;
}

// The exact text is the key, and a failed prepare raises before anything is stored. The reference
// survives growth of the map because the statement sits on the heap, but not Close. Callers with
// the same text share one statement, so one must finish before the next binds it.
Statement& Connection::Cached(const QString& text) {
  std::string key = text.toStdString();
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    it = cache_.emplace(std::move(key), std::make_unique<Statement>(db_, text)).first;
  }
  return *it->second;
}

// sqlite3_changes leaves out changes made by triggers, so the upkeep of the record count does not
// inflate the result.
int Connection::RunChange(Query& st) {
  st.Step();
  return sqlite3_changes(db_);
}

qint64 Connection::RunInsert(Query& st) {
  st.Step();
  return sqlite3_last_insert_rowid(db_);
}

// ---- transactions ----

void Connection::Begin(Take take) {
  // BEGIN IMMEDIATE would take the write lock on every attached database. ReplaceWithNewKey needs
  // the plain BEGIN: its keeper connection already holds the old file's write lock, and the copy
  // only reads that file.
  Exec(take == Take::AllNow ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

void Connection::Commit() { Exec(QStringLiteral("COMMIT")); }

// The result is ignored because SQLite may have rolled back by itself, as after a full disk, and
// then ROLLBACK finds no transaction.
void Connection::Rollback() noexcept { TryExec(QStringLiteral("ROLLBACK")); }

}  // namespace gardix::platform::db::sql
