/*
 * Opens a table on a PostgreSQL server and runs its reads and writes on the one connection the
 * handle owns. Opening keeps the table's oid; later calls compare it with the oid the name has
 * now, so work on a rebuilt table ends in FailReplaced. Reads compare after a failure, writes
 * before they start.
 */
#include "platform/db/ServerStore.h"

#include "platform/db/ServerConnection.h"
#include "platform/db/ServerSchema.h"

namespace gardix::platform::db::server {

using sql::Quote;

namespace {

class ServerTable final : public store::TableHandle {
 public:
  ServerTable(Connected c, QString uri, QString table)
      : conn_(std::move(c.conn)), uri_(std::move(uri)), table_(std::move(table)) {
    TableInfo info;
    try {
      info = ReadInfo(*conn_, uri_, table_);
    } catch (const EDBEngineError& e) {
      // A lock is reported with the table and the wait in seconds, so a timeout of 2500 ms reads
      // as 2.5 s; other errors pass unchanged.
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
    dialect_ = store::Dialect{Quote(table_), kRowid, false, true};
  }

  const CRTblDesc& Desc() const override { return desc_; }
  QString Path() const override { return Where(uri_, table_); }
  bool ReadOnly() const override { return readOnly_; }
  const store::Dialect& Spelling() const override { return dialect_; }

  void Read(const std::function<void(sql::Link&)>& fn) override {
    try {
      fn(*conn_);
    } catch (const EDBEngineError& e) {
      if (e.ErrorCode() != DBIERR_HEADERCORRUPT && e.ErrorCode() != DBIERR_NOSUCHTABLE) throw;
      // Looked up only after fn has failed in a way that a rebuilt table could cause; otherwise
      // fn's own error stands.
      if (Replaced()) store::FailReplaced(Path());
      throw;
    }
  }

  void Write(const std::function<void(sql::Link&)>& fn) override {
    pg::Transaction tx(*conn_);
    // Inside the transaction and before fn, so fn does not run on a table made anew. If fn throws,
    // Commit is not reached.
    if (Replaced()) store::FailReplaced(Path());
    fn(*conn_);
    tx.Commit();
  }

 private:
  // A rebuild makes the table anew: its identity changes.
  bool Replaced() {
    try {
      // to_regclass gives null for a name that is gone, which converts to 0 and differs from oid_,
      // so a dropped table counts as replaced too.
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
  store::Dialect dialect_;
};

}  // namespace

std::unique_ptr<store::TableHandle> OpenTable(const QString& uri, const QString& tableName,
                                              const QList<QByteArray>& keys) {
  const QString table = ServerTableName(tableName);
  return std::make_unique<ServerTable>(Connect(uri, keys), uri, table);
}

CRTblDesc ReadDescriptor(const QString& uri, const QString& tableName, const QList<QByteArray>& keys) {
  return OpenTable(uri, tableName, keys)->Desc();
}

}  // namespace gardix::platform::db::server
