/*
 * Opens a PostgreSQL table as a store::TableHandle. OpenTable checks the name, connects and builds
 * a ServerTable, which reads the descriptor, the table's oid and the role's rights once and keeps
 * them for its lifetime. Reads and writes then run a callback on that single connection, and the
 * remembered oid is compared with the server's current one to notice a table that was rebuilt in
 * the meantime. ServerDialect supplies the SQL spelling that callers put into their statements.
 */
#include "platform/db/server/ServerStore.h"

#include "platform/db/server/ServerConnection.h"
#include "platform/db/server/ServerSchema.h"

namespace gardix::platform::db::server {

using sql::Quote;

namespace {

// PostgreSQL's spelling, in the table the host named.
class ServerDialect final : public store::Dialect {
 public:
  explicit ServerDialect(QString table) : table_(std::move(table)) {}
  QString Table() const override { return Quote(table_); }
  QString Rowid() const override { return kRowid; }
  // The planner picks the index itself.
  QString IndexedBy(int) const override { return {}; }
  // The server compares a key of the text bytewise: see docs/formats.md, "8. gardix_ci_key".
  QString CaseInsensitive(const QString& operand) const override {
    return QStringLiteral("gardix_ci_key(%1) COLLATE \"C\"").arg(operand);
  }
  QString Same(const QString& column) const override { return column + QStringLiteral(" IS NOT DISTINCT FROM ?"); }
  QString InsertSuffix() const override { return QStringLiteral(" RETURNING ") + kRowid; }
  // The server sorts no value last unless told, unlike the file store.
  QString NoValueFirst(bool descending) const override {
    // No value counts as the smallest: null, 1, 2 ascending and 2, 1, null descending, so the
    // clause changes with the direction.
    return descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
  }
  QString Beside(const QString& suffix) const override { return Quote(BesideTableName(table_, suffix)); }

 private:
  QString table_;
};

class ServerTable final : public store::TableHandle {
 public:
  ServerTable(Connected c, QString uri, QString table)
      : conn_(std::move(c.conn)), uri_(std::move(uri)), table_(std::move(table)), dialect_(table_) {
    // Only a lock timeout is reworded, to name the table and the wait; other errors pass
    // unchanged. Dividing by 1000.0 keeps fractions, so 1500 ms reads as 1.5 s, not 1 s.
    TableInfo info;
    try {
      info = ReadInfo(*conn_, uri_, table_);
    } catch (const EDBEngineError& e) {
      if (e.ErrorCode() != DBIERR_LOCKED) throw;
      throw EDBEngineError(DBIERR_LOCKED,
                           QStringLiteral("%1 is held by another program; waited %2 s for it")
                               .arg(Where(uri_, table_))
                               .arg(sql::BusyTimeoutMs() / 1000.0),
                           e.SqlState());
    }
    oid_ = info.oid;
    desc_ = info.desc;
    desc_.bProtected = c.withPassword;
    readOnly_ = !Writable(*conn_, oid_);
  }

  const CRTblDesc& Desc() const override { return desc_; }
  QString Path() const override { return Where(uri_, table_); }
  bool ReadOnly() const override { return readOnly_; }
  const store::Dialect& Spelling() const override { return dialect_; }

  void Read(const std::function<void(sql::Link&)>& fn) override {
    try {
      fn(*conn_);
    } catch (const EDBEngineError& e) {
      // Only these two codes can mean that the table was swapped under the reader, so the extra
      // lookup is made for them alone. If the oid still matches, the first error goes on to the
      // caller.
      if (e.ErrorCode() != DBIERR_HEADERCORRUPT && e.ErrorCode() != DBIERR_NOSUCHTABLE) throw;
      if (Replaced()) store::FailReplaced(Path());
      throw;
    }
  }

  bool HasBeside(sql::Link&, const QString& suffix) override {
    // to_regclass gives NULL for an unknown name instead of raising an error. It parses its text
    // as SQL does, so the name is passed quoted; unquoted capitals would be folded to lower case.
    return !conn_->Scalar(QStringLiteral("SELECT to_regclass(?)::oid"), {dialect_.Beside(suffix)}).isNull();
  }

  // A transaction-level advisory lock: a role with INSERT and SELECT alone cannot lock
  // the table itself.
  void SerializeBeside(sql::Link&, const QString& suffix) override {
    // The lock number is a hash of the quoted name, so two names with equal hashes merely wait for
    // each other. Outside a transaction the lock would end with this statement.
    conn_->Scalar(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))::text"), {dialect_.Beside(suffix)});
  }

  std::optional<qint64> ClockMs(sql::Link&) override {
    // now() is the start time of the transaction, so repeated calls within one Write return the
    // same value.
    return conn_->Scalar(QStringLiteral("SELECT CAST(EXTRACT(EPOCH FROM now()) * 1000 AS BIGINT)")).toLongLong();
  }

  void Write(const std::function<void(sql::Link&)>& fn) override {
    pg::Transaction tx(*conn_);
    // Checked inside the transaction and before fn, so nothing is written to a table that took the
    // old one's name. An exception here or in fn skips the Commit.
    if (Replaced()) store::FailReplaced(Path());
    fn(*conn_);
    tx.Commit();
  }

 private:
  // A rebuild makes the table anew: its identity changes.
  bool Replaced() {
    try {
      // A dropped table gives NULL, which reads as 0 and so differs from oid_ too.
      return conn_->Scalar(QStringLiteral("SELECT to_regclass(?)::oid"), {Quote(table_)}).toLongLong() != oid_;
    } catch (const EDBEngineError&) {
      return false;
    }
  }

  std::unique_ptr<pg::Connection> conn_;
  QString uri_;
  QString table_;
  qint64 oid_ = 0;
  CRTblDesc desc_;
  bool readOnly_ = false;
  // Must stay declared after table_: members are initialised in declaration order, and this one
  // copies table_.
  ServerDialect dialect_;
};

}  // namespace

std::unique_ptr<store::TableHandle> OpenTable(const QString& uri, const QString& tableName,
                                              const QList<QByteArray>& keys) {
  const QString table = ServerTableName(tableName);
  return std::make_unique<ServerTable>(Connect(uri, keys), uri, table);
}

CRTblDesc ReadDescriptor(const QString& uri, const QString& tableName, const QList<QByteArray>& keys) {
  // Returns a copy, since the handle that owns the descriptor is destroyed when this statement
  // ends.
  return OpenTable(uri, tableName, keys)->Desc();
}

}  // namespace gardix::platform::db::server
