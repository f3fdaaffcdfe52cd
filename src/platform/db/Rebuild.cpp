/*
 * Gives an SQLite table file a new descriptor by filling a second file and renaming it over the
 * first. RebuildTable merges the request into the old descriptor, holds a write transaction on the
 * old file and attaches that file to the new one as "old", so that plain INSERT ... SELECT can
 * copy the records. Row ids are kept, and so is the counter of an auto-increment field. The rename
 * comes last; until then the old file is still the table.
 */
#include "platform/db/Rebuild.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/db/Store.h"

namespace gardix::platform::db::store {

using sql::Fail;

namespace {

CRTblDesc Target(const CRTblDesc& old, const CRTblDesc& request) {
  CRTblDesc target = old;
  if (request.iFldCount > 0) {
    target.pfldDesc = request.pfldDesc;
    target.iFldCount = request.iFldCount;
  }
  if (request.iIdxCount > 0) {
    target.pidxDesc = request.pidxDesc;
    target.pecrIdxOp = request.pecrIdxOp;
    target.iIdxCount = request.iIdxCount;
  }
  if (request.iOptParams > 0) {
    target.pfldOptParams = request.pfldOptParams;
    target.pOptData = request.pOptData;
    target.iOptParams = request.iOptParams;
  }
  if (!request.szTblType.empty()) target.szTblType = request.szTblType;
  // Both are needed: a password without bProtected, or bProtected with an empty password, gives a
  // table without protection.
  target.bProtected = request.bProtected && !request.szPassword.empty();
  target.szPassword = target.bProtected ? request.szPassword : std::string();
  return Normalized(target);
}

const Field* FindField(const std::vector<Field>& fields, const QString& name) {
  for (const Field& f : fields) {
    if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
  }
  return nullptr;
}

// The value of a new field taken from the old record (text cut at the new width).
QString SourceExpression(const Field& to, const Field* from) {
  // A text field gets '' for null and is cut, so 12345 into width 3 gives '123'. From text to
  // integer, '' becomes null and not 0, and SQLite's CAST reads the leading digits: '12ab' gives
  // 12, 'abc' gives 0.
  if (!from) return to.text ? QStringLiteral("''") : QStringLiteral("NULL");
  const QString col = sql::Quote(from->name);
  if (to.text && from->text) return QStringLiteral("ifnull(substr(%1, 1, %2), '')").arg(col).arg(to.width);
  if (to.text) return QStringLiteral("ifnull(substr(CAST(%1 AS TEXT), 1, %2), '')").arg(col).arg(to.width);
  if (from->text) return QStringLiteral("CAST(NULLIF(%1, '') AS INTEGER)").arg(col);
  return col;
}

bool HasSequence(sql::Connection& conn, const QString& schema) {
  // SQLite makes sqlite_sequence only when a table with AUTOINCREMENT is created; reading it where
  // it does not exist would fail.
  sql::Statement st(conn.Handle(),
                    QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE name = 'sqlite_sequence'").arg(schema));
  const bool found = st.Step();
  st.Reset();
  return found;
}

qint64 ScalarInt(sql::Connection& conn, const QString& query) {
  sql::Statement st(conn.Handle(), query);
  const qint64 v = st.Step() ? st.Int64(0) : 0;
  st.Reset();
  return v;
}

void CopyRecords(sql::Connection& conn, const CRTblDesc& oldDesc, const CRTblDesc& target) {
  const std::vector<Field> from = FieldsOf(oldDesc);
  QStringList columns{QStringLiteral("rowid")};
  QStringList values{QStringLiteral("rowid")};
  bool autoInc = false;
  for (const Field& f : FieldsOf(target)) {
    // This field is the row id under another name, so the rowid column already carries its value.
    if (f.autoInc) {
      autoInc = true;
      continue;
    }
    columns << sql::Quote(f.name);
    values << SourceExpression(f, FindField(from, f.name));
  }
  conn.Exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM old.%1 ORDER BY rowid")
                .arg(DataTable(), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
  if (!autoInc) return;
  // Numbers handed out before stay used, also those of deleted records.
  qint64 seq = ScalarInt(conn, QStringLiteral("SELECT ifnull(max(rowid), 0) FROM main.%1").arg(DataTable()));
  // With records up to 5 left and 7 once handed out, the old counter 7 wins and the next record
  // gets 8.
  if (HasSequence(conn, QStringLiteral("old"))) {
    seq = std::max(seq, ScalarInt(conn, QStringLiteral("SELECT seq FROM old.sqlite_sequence WHERE name = '%1'")
                                            .arg(DataTable())));
  }
  // Copying no records leaves no counter row to update, so any row is removed and a new one
  // written.
  conn.Exec(QStringLiteral("DELETE FROM main.sqlite_sequence WHERE name = '%1'").arg(DataTable()));
  conn.Exec(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) VALUES ('%1', %2)").arg(DataTable()).arg(seq));
}

void Attach(sql::Connection& conn, const QString& path, const QByteArray& key) {
  sql::Statement st(conn.Handle(), QStringLiteral("ATTACH DATABASE ? AS old KEY ?"));
  st.BindText(1, path);
  st.BindBlob(2, key);
  st.Step();
}

void Replace(const QString& temp, const QString& path) {
  // rename replaces an existing file in one step, but only within one file system, so the new file
  // has to lie beside the old one.
  if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
    Fail(DBIERR_OSACCESS, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
}

}  // namespace

void RebuildTable(const QString& path, const CRTblDesc& request, const QList<QByteArray>& passwords) {
  OpenedTable old = OpenTableFile(path, passwords);
  if (old.readOnly) Fail(DBIERR_NOTSUFFTABLERIGHTS, QStringLiteral("%1 is read-only").arg(path));
  const CRTblDesc target = Target(old.desc, request);
  // Other writers wait until the new file has replaced the old one.
  sql::WriteTransaction lock(old.conn);
  const QString temp = TempPathBeside(path);
  try {
    sql::Connection conn(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, KeyOf(target));
    Attach(conn, path, old.key);
    conn.Exec(QStringLiteral("BEGIN"));
    CreateSchema(conn, QStringLiteral("main"), target, false);
    CopyRecords(conn, old.desc, target);
    // Coming after the records, each index is built once over the full table and not updated for
    // every insert.
    CreateIndexes(conn, QStringLiteral("main"), target);
    conn.Exec(QStringLiteral("COMMIT"));
    // DETACH fails while a transaction still holds the old file, so COMMIT comes first.
    conn.Exec(QStringLiteral("DETACH DATABASE old"));
    conn.Close();
    Replace(temp, path);
  } catch (...) {
    // conn was destroyed on leaving the try block, so it no longer has the file open here.
    RemoveWithJournal(temp);
    throw;
  }
}

}  // namespace gardix::platform::db::store
