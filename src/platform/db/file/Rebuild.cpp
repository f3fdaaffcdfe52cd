#include "platform/db/file/Rebuild.h"

#include <sys/statvfs.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/db/DescriptorJson.h"
#include "platform/db/file/Store.h"
#include "platform/db/store/RebuildPlan.h"

namespace gardix::platform::db::store {

using sql::Fail;

namespace {

// A table inside the connection: schema ("main", "old") and name.
struct TableRef {
  QString schema;
  QString name;
  QString Sql() const { return sql::Quote(schema) + QLatin1Char('.') + sql::Quote(name); }
};

qint64 SequenceOf(sql::Connection& conn, const TableRef& t) {
  const bool hasSequence =
      conn.Scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name = 'sqlite_sequence'")
                      .arg(sql::Quote(t.schema))) > 0;
  if (!hasSequence) return 0;
  sql::Statement st(conn.Handle(),
                    QStringLiteral("SELECT seq FROM %1.sqlite_sequence WHERE name = ?").arg(sql::Quote(t.schema)));
  st.Bind({t.name});
  const qint64 seq = st.Step() ? st.Int64(0) : 0;
  st.Reset();
  return seq;
}

// Copies every record of `from` (old fields) into the empty `to` (target fields),
// keeping row ids and the autoincrement numbers already handed out.
void CopyRecords(sql::Connection& conn, const TableRef& from, const CRTblDesc& oldDesc, const TableRef& to,
                 const CRTblDesc& target) {
  const std::vector<Field> fromFields = FieldsOf(oldDesc);
  QStringList columns{QStringLiteral("rowid")};
  QStringList values{QStringLiteral("rowid")};
  bool autoInc = false;
  for (const Field& f : FieldsOf(target)) {
    if (f.autoInc) {
      autoInc = true;
      continue;
    }
    columns << sql::Quote(f.name);
    values << SourceExpression(f, FindField(fromFields, f.name));
  }
  conn.Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY rowid")
                .arg(to.Sql(), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), from.Sql()));
  if (!autoInc) return;
  // Numbers handed out before stay used, also those of deleted records.
  const qint64 seq = std::max(conn.Scalar(QStringLiteral("SELECT ifnull(max(rowid), 0) FROM %1").arg(to.Sql())),
                              SequenceOf(conn, from));
  sql::Statement del(conn.Handle(),
                     QStringLiteral("DELETE FROM %1.sqlite_sequence WHERE name = ?").arg(sql::Quote(to.schema)));
  del.Bind({to.name});
  del.Step();
  sql::Statement put(conn.Handle(), QStringLiteral("INSERT INTO %1.sqlite_sequence (name, seq) VALUES (?, ?)")
                                        .arg(sql::Quote(to.schema)));
  put.Bind({to.name, seq});
  put.Step();
}

void StoreDescriptor(sql::Connection& conn, const CRTblDesc& desc) {
  sql::Statement put(conn.Handle(), QStringLiteral("UPDATE %1 SET body = ? WHERE id = 1").arg(DescriptorTable()));
  put.Bind({QString::fromUtf8(DescriptorToJson(desc))});
  put.Step();
}

// The new file beside a table, attached to the table's own connection as "replacement"
// for as long as this lives: the old file is read with the cipher settings it was opened with,
// and the new one gets the current ones (or none, for an empty key).
class AttachedNewFile {
 public:
  AttachedNewFile(sql::Connection& conn, const QString& path, const QByteArray& key) : conn_(conn) {
    sql::Statement st(conn.Handle(), QStringLiteral("ATTACH DATABASE ? AS replacement KEY ?"));
    st.BindText(1, path);
    st.BindBlob(2, key);
    st.Step();
  }
  ~AttachedNewFile() { conn_.TryExec(QStringLiteral("DETACH DATABASE replacement")); }
  AttachedNewFile(const AttachedNewFile&) = delete;
  AttachedNewFile& operator=(const AttachedNewFile&) = delete;

 private:
  sql::Connection& conn_;
};

OpenedTable OpenWritable(const QString& path, const QByteArray& key) {
  OpenedTable t = OpenTableWithKey(path, key);
  if (t.readOnly) Fail(DBIERR_NOTSUFFTABLERIGHTS, QStringLiteral("%1 is read-only").arg(path));
  return t;
}

// See docs/formats.md, "5. The retired mark".
// Plain <-> encrypted, or SQLCipher 3's settings to the current ones: the store cannot
// change that in place, so a new file is written and renamed over the old one. The old
// file is marked retired first and the exclusive file lock keeps every other operation
// off it meanwhile.
void ReplaceWithNewKey(OpenedTable& old, const QByteArray& newKey) {
  if (!old.lock.Lock(true)) Fail(DBIERR_LOCKED, QStringLiteral("%1 is in use by another program").arg(old.path));
  if (FileId(old.path) != old.lock.Id()) FailReplaced(old.path);
  TempFile temp(old.path);
  // Holds the old file's write lock from before the copy until the retired mark is in: no
  // writer may change it once its records are read, and after the mark none will.
  sql::Connection keeper(old.path, SQLITE_OPEN_READWRITE, old.key, old.format);
  sql::WriteTransaction retire(keeper);
  {
    const AttachedNewFile attached(old.conn, temp.Path(), newKey);
    // The new file is committed alone, before the old one is written at all. One commit
    // over both writes the old file first; when the disk then refuses the new one, the
    // rollback puts back pages encrypted afresh, other bytes than the table had.
    sql::WriteTransaction tx(old.conn, sql::Take::AtFirstWrite);
    const QString replacement = QStringLiteral("replacement");
    CreateSchema(old.conn, replacement, old.desc, false);
    CopyRecords(old.conn, {QStringLiteral("main"), DataTable()}, old.desc, {replacement, DataTable()}, old.desc);
    CreateIndexes(old.conn, replacement, old.desc);
    KeepCount(old.conn, replacement);
    CopyBeside(old.conn, replacement);
    tx.Commit();
  }
  MarkRetired(keeper, true);
  retire.Commit();
  try {
    temp.MoveTo(old.path, false);
  } catch (...) {
    sql::WriteTransaction undo(keeper);
    MarkRetired(keeper, false);
    undo.Commit();
    throw;
  }
}

// Whether the file's disk lacks the room for another copy of its pages.
bool DiskFull(const QString& path) {
  struct statvfs fs {};
  if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) != 0) return false;
  return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize) < QFileInfo(path).size();
}

// The engine may report a key change done that the disk never took (its commit
// failed on a full disk): it counts only once a fresh connection opens the file with
// the new key. Otherwise the old key must still open it, rolling back what was begun.
void VerifyNewKey(const QString& path, const QByteArray& currentKey, const QByteArray& newKey) {
  try {
    OpenTableWithKey(path, newKey);
    return;
  } catch (const EDBEngineError& e) {
    if (e.ErrorCode() != DBIERR_INVALIDPASSWORD) throw;
  }
  OpenTableWithKey(path, currentKey);
  if (DiskFull(path))
    Fail(DBIERR_NODISKSPACE, QStringLiteral("%1: the disk is full; the table keeps its old password").arg(path));
  Fail(DBIERR_OSACCESS, QStringLiteral("%1: the new password was not written; the table keeps its old one").arg(path));
}

}  // namespace

void RebuildTable(const QString& path, const CRTblDesc& request, const QByteArray& key) {
  OpenedTable t = OpenWritable(path, key);
  const CRTblDesc target = RebuildTarget(t.desc, request);
  const TableRef records{QStringLiteral("main"), DataTable()};
  const TableRef rebuilt{QStringLiteral("main"), QStringLiteral("gardix_rebuild")};
  {
    // One transaction of the table file: other programs see a schema change at the commit.
    const SameFileScope scope(t.lock, path);
    sql::WriteTransaction tx(t.conn);
    CheckUnchanged(t);
    t.conn.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(rebuilt.Sql(), ColumnList(target)));
    CopyRecords(t.conn, records, t.desc, rebuilt, target);
    t.conn.Exec(QStringLiteral("DROP TABLE %1").arg(records.Sql()));
    t.conn.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt.Sql(), sql::Quote(records.name)));
    CreateIndexes(t.conn, records.schema, target);
    KeepCount(t.conn, records.schema);
    StoreDescriptor(t.conn, target);
    tx.Commit();
  }
  // Packing is only space: the rebuild is committed whether or not it can run now.
  if (target.bPack) t.conn.TryExec(QStringLiteral("VACUUM"));
}

void ChangeTableKey(const QString& path, const QByteArray& currentKey, const QByteArray& newKey) {
  OpenedTable t = OpenWritable(path, currentKey);
  if (currentKey == newKey) return;
  // A damaged page would fail the rewrite half way, for a reason that names no damage.
  FailIfDamaged(t);
  if (!currentKey.isEmpty() && !newKey.isEmpty()) {
    // Encrypted to encrypted: rewritten in place, inside one journaled transaction.
    {
      const SameFileScope scope(t.lock, path);
      const int rc = sqlite3_rekey(t.conn.Handle(), newKey.constData(), static_cast<int>(newKey.size()));
      if (rc != SQLITE_OK) Fail(sql::CodeFor(rc), QStringLiteral("%1: the key could not be changed").arg(path));
    }
    t = OpenedTable();
    VerifyNewKey(path, currentKey, newKey);
    return;
  }
  ReplaceWithNewKey(t, newKey);
}

bool UpgradeTableFormat(const QString& path, const QByteArray& key) {
  OpenedTable t = OpenWritable(path, key);
  FailIfDamaged(t);
  if (t.key.isEmpty() || t.format == sql::CipherFormat::Current) return false;
  ReplaceWithNewKey(t, key);
  return true;
}

}  // namespace gardix::platform::db::store
