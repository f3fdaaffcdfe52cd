/*
 * Spells the SQL fragments that differ between the two stores and runs reads and writes on an open
 * table file. A FileTable owns the opened table and lends its connection to the caller's function
 * for the length of one call. Writes hold the shared file lock around a transaction that checks
 * the table first; an exception from the function skips the commit. ReadSnapshot builds on Read
 * and adds a transaction, so that several statements agree.
 */
#include "platform/db/TableHandle.h"

#include "platform/db/Collation.h"

namespace gardix::platform::db::store {

QString Dialect::IndexedBy(int position) const {
  return indexedBy && position >= 0 ? QStringLiteral(" INDEXED BY ") + IndexName(position) : QString();
}

QString Dialect::CaseInsensitive(const QString& operand) const {
  // The server compares a key of the text bytewise: see docs/formats.md, "8. gardix_ci_key".
  if (server) return QStringLiteral("gardix_ci_key(%1) COLLATE \"C\"").arg(operand);
  // A bare "?" stays as it is: SQLite applies the collation named on the column's side to the
  // whole comparison.
  return operand == QStringLiteral("?") ? operand
                                         : operand + QStringLiteral(" COLLATE ") + QLatin1String(kCaseInsensitiveCollation);
}

// A plain "=" yields null when either side is null, so it would never find a record by an empty
// value.
QString Dialect::Same(const QString& column) const {
  return column + (server ? QStringLiteral(" IS NOT DISTINCT FROM ?") : QStringLiteral(" IS ?"));
}

QString Dialect::InsertSuffix() const { return server ? QStringLiteral(" RETURNING ") + rowid : QString(); }

QString Dialect::NoValueFirst(bool descending) const {
  if (!server) return {};
  return descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
}

Dialect FileDialect() { return Dialect{DataTable(), QStringLiteral("rowid"), true, false}; }

namespace {

class FileTable final : public TableHandle {
 public:
  explicit FileTable(OpenedTable t) : t_(std::move(t)), dialect_(FileDialect()) {}
  const CRTblDesc& Desc() const override { return t_.desc; }
  QString Path() const override { return t_.path; }
  bool ReadOnly() const override { return t_.readOnly; }
  const Dialect& Spelling() const override { return dialect_; }

  void Read(const std::function<void(sql::Link&)>& fn) override {
    Reading(t_, [&] { fn(t_.conn); });
  }

  void Write(const std::function<void(sql::Link&)>& fn) override {
    // Declared before the transaction and so destroyed after it: a rollback still runs under the
    // file lock.
    const SameFileScope scope(t_.lock, t_.path);
    sql::WriteTransaction tx(t_.conn);
    CheckUnchanged(t_);
    fn(t_.conn);
    tx.Commit();
    t_.dataVersion = DataVersion(t_.conn);  // our own commit, to a file just checked
  }

  void ReadSnapshot(const std::function<void(sql::Link&)>& fn) override {
    Read([&](sql::Link& conn) {
      // A plain BEGIN in SQLite takes no snapshot yet; the first SELECT inside `fn` fixes what the
      // later ones see.
      t_.conn.Exec(QStringLiteral("BEGIN"));
      try {
        fn(conn);
      } catch (...) {
        // Ends the transaction before the error leaves; otherwise the next BEGIN on this
        // connection would fail.
        t_.conn.TryExec(QStringLiteral("ROLLBACK"));
        throw;
      }
      t_.conn.Exec(QStringLiteral("COMMIT"));
    });
  }

  std::optional<qint64> KeptCount(sql::Link& conn) override {
    if (!t_.keptCount) return std::nullopt;
    try {
      return store::KeptCount(conn);
    } catch (const EDBEngineError& e) {
      if (e.ErrorCode() != DBIERR_HEADERCORRUPT) throw;
      // Stays off for the life of this handle, so later calls return none without asking the file
      // again.
      t_.keptCount = false;  // the count table is gone: count the records
      return std::nullopt;
    }
  }

 private:
  OpenedTable t_;
  Dialect dialect_;
};

}  // namespace

std::unique_ptr<TableHandle> FileHandle(OpenedTable table) { return std::make_unique<FileTable>(std::move(table)); }

}  // namespace gardix::platform::db::store
