#include "platform/db/file/FileHandle.h"

#include "platform/db/file/Collation.h"

namespace gardix::platform::db::store {

namespace {

// SQLite's spelling, in the file's records table.
class FileDialect final : public Dialect {
 public:
  QString Table() const override { return DataTable(); }
  QString Rowid() const override { return QStringLiteral("rowid"); }
  // Named in every read, so a filter never makes SQLite sort.
  QString IndexedBy(int position) const override {
    return position >= 0 ? QStringLiteral(" INDEXED BY ") + IndexName(position) : QString();
  }
  QString CaseInsensitive(const QString& operand) const override {
    return operand == QStringLiteral("?") ? operand
                                           : operand + QStringLiteral(" COLLATE ") + QLatin1String(kCaseInsensitiveCollation);
  }
  QString Same(const QString& column) const override { return column + QStringLiteral(" IS ?"); }
  QString InsertSuffix() const override { return {}; }
  // SQLite sorts no value first already.
  QString NoValueFirst(bool) const override { return {}; }
  QString Beside(const QString& suffix) const override { return sql::Quote(BesideTable(suffix)); }
};

class FileTable final : public TableHandle {
 public:
  explicit FileTable(OpenedTable t) : t_(std::move(t)) {}
  const CRTblDesc& Desc() const override { return t_.desc; }
  QString Path() const override { return t_.path; }
  bool ReadOnly() const override { return t_.readOnly; }
  const Dialect& Spelling() const override { return dialect_; }

  // Under the shared file lock, on the file still at the path: a connection to a file
  // replaced meanwhile (a key change) must not reach the engine, which would take the
  // new file's journal, same name, for a hot journal of its own and roll it back.
  void Read(const std::function<void(sql::Link&)>& fn) override {
    const SameFileScope scope(t_.lock, t_.path);
    Reading(t_, [&] { fn(t_.conn); });
  }

  void Write(const std::function<void(sql::Link&)>& fn) override {
    const SameFileScope scope(t_.lock, t_.path);
    sql::WriteTransaction tx(t_.conn);
    CheckUnchanged(t_);
    fn(t_.conn);
    // Read under our write lock: a table made beside the records is ours, a rebuild
    // committed after ours is not.
    const qint64 schemaVersion = t_.conn.Scalar(QStringLiteral("PRAGMA schema_version"));
    tx.Commit();
    t_.dataVersion = DataVersion(t_.conn);  // our own commit, to a file just checked
    t_.schemaVersion = schemaVersion;
  }

  void ReadSnapshot(const std::function<void(sql::Link&)>& fn) override {
    Read([&](sql::Link& conn) {
      t_.conn.Exec(QStringLiteral("BEGIN"));
      try {
        fn(conn);
      } catch (...) {
        t_.conn.TryExec(QStringLiteral("ROLLBACK"));
        throw;
      }
      t_.conn.Exec(QStringLiteral("COMMIT"));
    });
  }

  bool HasBeside(sql::Link& conn, const QString& suffix) override {
    sql::Query& st = conn.Prepared(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.Bind({BesideTable(suffix)});
    const bool found = st.Step() && st.Int64(0) > 0;
    st.Reset();
    return found;
  }

  std::optional<qint64> KeptCount(sql::Link& conn) override {
    if (!t_.keptCount) return std::nullopt;
    try {
      return store::KeptCount(conn);
    } catch (const EDBEngineError& e) {
      if (e.ErrorCode() != DBIERR_HEADERCORRUPT) throw;
      t_.keptCount = false;  // the count table is gone: count the records
      return std::nullopt;
    }
  }

 private:
  OpenedTable t_;
  FileDialect dialect_;
};

}  // namespace

std::unique_ptr<TableHandle> FileHandle(OpenedTable table) { return std::make_unique<FileTable>(std::move(table)); }

}  // namespace gardix::platform::db::store
