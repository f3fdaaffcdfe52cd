/*
 * Builds, checks and opens table files, each an SQLite database with one table of records and one
 * row of JSON that describes them. Creation expects a descriptor that has been through Normalized,
 * builds the schema in a temporary file and then gives that file its final name. Opening goes from
 * cheap checks on the raw header to a connection, with the known passwords tried in turn when the
 * header is not plain, and ends by reading the descriptor back through the same normalization.
 * Failures leave as engine errors whose code tells a missing table, a damaged one and a wrong
 * password apart.
 */
#include "platform/db/Store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cstring>

#include "platform/core/Strings.h"
#include "platform/db/Collation.h"
#include "platform/db/DescriptorJson.h"

namespace gardix::platform::db::store {

using sql::Fail;

namespace {

using gardix::platform::core::ToQString;

constexpr char kPlainHeader[] = "SQLite format 3";  // with its zero byte: 16 bytes
constexpr qint64 kMinFileSize = 512;
constexpr int kMaxTextWidth = 255;

bool HasDirectoryPart(const QString& name) {
  // Two dots are refused anywhere in the name, so "A..B" fails as well as "../A".
  return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
         name.contains(QStringLiteral("..")) || name.contains(QChar(0));
}

QString ColumnDefinition(const Field& f) {
  // The autoincrement field becomes SQLite's rowid alias and takes the table's single PRIMARY KEY.
  // That is why a descriptor may have only one such field, and why a primary index is built as a
  // unique index instead.
  if (f.autoInc) return sql::Quote(f.name) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
  // A text column left out of an insert holds an empty string and cannot hold NULL, while a plain
  // integer column can. The field's width is not part of the SQL.
  if (f.text) return sql::Quote(f.name) + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
  return sql::Quote(f.name) + QStringLiteral(" INTEGER");
}

void ValidateFields(const CRTblDesc& desc) {
  // Only the first iFldCount entries are in force. The list may be longer, and the surplus is
  // neither checked here nor kept by Normalized.
  if (desc.iFldCount == 0 || desc.iFldCount > desc.pfldDesc.size())
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("the descriptor has no fields or fewer than it counts"));
  QSet<QString> names;
  int autoIncs = 0;
  for (int i = 0; i < desc.iFldCount; ++i) {
    const FLDDesc& f = desc.pfldDesc[i];
    const QString name = ToQString(f.szName);
    if (name.trimmed().isEmpty() || name.contains(QChar(0)))
      Fail(DBIERR_INVALIDPARAM, QStringLiteral("field %1 has no name").arg(i + 1));
    // Names are compared case-folded because SQLite matches column names without regard to case:
    // "Name" and "NAME" could not stand in one table.
    if (names.contains(name.toCaseFolded())) Fail(DBIERR_INVALIDPARAM, QStringLiteral("field \"%1\" twice").arg(name));
    names.insert(name.toCaseFolded());
    if (f.iFldType == fldZSTRING && f.iSubType == 0) {
      if (f.iUnits1 < 1 || f.iUnits1 > kMaxTextWidth)
        Fail(DBIERR_INVALIDPARAM, QStringLiteral("field \"%1\": width %2 out of 1..%3").arg(name).arg(f.iUnits1).arg(kMaxTextWidth));
    } else if (f.iFldType == fldINT32 && (f.iSubType == 0 || f.iSubType == fldstAUTOINC)) {
      if (f.iSubType == fldstAUTOINC) ++autoIncs;
    } else {
      Fail(DBIERR_INVALIDPARAM, QStringLiteral("field \"%1\": type %2/%3 not supported").arg(name).arg(f.iFldType).arg(f.iSubType));
    }
  }
  if (autoIncs > 1) Fail(DBIERR_INVALIDPARAM, QStringLiteral("more than one autoincrement field"));
}

void ValidateIndexes(const CRTblDesc& desc) {
  int primaries = 0;
  for (const IDXDesc& idx : desc.pidxDesc) {
    const QString label = idx.szName.empty() ? QStringLiteral("primary index") : ToQString(idx.szName);
    if (idx.bExpIdx || idx.bSubset)
      Fail(DBIERR_INVALIDPARAM, QStringLiteral("%1: expression and subset indexes are not supported").arg(label));
    // The count is checked before the loop below uses it as the bound for reading aiKeyFld.
    if (idx.iFldsInKey < 1 || idx.iFldsInKey > idx.aiKeyFld.size())
      Fail(DBIERR_INVALIDPARAM, QStringLiteral("%1: %2 key fields").arg(label).arg(idx.iFldsInKey));
    for (int k = 0; k < idx.iFldsInKey; ++k) {
      // Key field numbers start at 1, so with three fields 1 to 3 pass and 0 or 4 fail.
      // IndexStatement subtracts 1 without checking again.
      if (idx.aiKeyFld[k] < 1 || idx.aiKeyFld[k] > desc.pfldDesc.size())
        Fail(DBIERR_INVALIDPARAM, QStringLiteral("%1: key field number %2 out of range").arg(label).arg(idx.aiKeyFld[k]));
    }
    if (idx.bPrimary) ++primaries;
  }
  if (primaries > 1) Fail(DBIERR_INVALIDPARAM, QStringLiteral("more than one primary index"));
}

QString IndexStatement(const QString& schema, const CRTblDesc& desc, int position) {
  const IDXDesc& idx = desc.pidxDesc[position];
  QStringList columns;
  for (int k = 0; k < idx.iFldsInKey; ++k) {
    const FLDDesc& f = desc.pfldDesc[idx.aiKeyFld[k] - 1];
    QString col = sql::Quote(ToQString(f.szName));
    // Only text takes the collation. For a case-insensitive index on a text field NAME and an
    // integer field ID, just the NAME column gets the COLLATE clause.
    if (idx.bCaseInsensitive && f.iFldType == fldZSTRING)
      col += QStringLiteral(" COLLATE ") + QLatin1String(kCaseInsensitiveCollation);
    columns << col;
  }
  const bool unique = idx.bUnique || idx.bPrimary;
  // SQLite takes the schema on the index name and not on the table, which it looks for in that
  // same schema. The texts go in through a single arg call, so a field name containing "%4" is not
  // mistaken for a placeholder.
  return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
      .arg(unique ? QStringLiteral("UNIQUE ") : QString(), sql::Quote(schema), IndexName(position), DataTable(),
           columns.join(QStringLiteral(", ")));
}

QByteArray ReadHeader(const QString& path, qint64& size) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail(DBIERR_OSACCESS, QStringLiteral("%1: %2").arg(path, file.errorString()));
  size = file.size();
  // May return fewer than 100 bytes when the file is shorter; PlainFileTruncated tests for that
  // before it picks out header fields.
  return file.read(100);
}

quint32 BigEndian(const QByteArray& b, int at, int n) {
  quint32 v = 0;
  // The most significant byte comes first: the bytes 10 00 (hex) give 0x10 << 8 = 4096. The cast
  // keeps bytes above 7F from being sign-extended. The caller ensures that at + n lies within b
  // and that n is at most 4.
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// A plain file whose header promises more pages than the file holds was cut short.
bool PlainFileTruncated(const QByteArray& header, qint64 size) {
  if (header.size() < 100) return true;
  quint32 pageSize = BigEndian(header, 16, 2);
  // The two-byte field cannot hold 65536, so the SQLite format writes that page size as 1.
  if (pageSize == 1) pageSize = 65536;
  const quint32 changeCounter = BigEndian(header, 24, 4);
  const quint32 pages = BigEndian(header, 28, 4);
  const quint32 validFor = BigEndian(header, 92, 4);
  if (pageSize < 512 || size % pageSize != 0) return true;
  // The page count in the header counts only when the two counters agree, since a writer that does
  // not maintain it leaves them different. With pages of 4096 bytes and a count of 10, a file of
  // 36864 bytes passes the modulo test but is short of the promised 40960.
  return validFor == changeCounter && static_cast<qint64>(pages) * pageSize > size;
}

// A file nobody may write is read-only also for a user whom the system would let
// write (root), as a read-only attribute is.
bool ReadOnlyFile(const QString& path) {
  const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
  // Either test is enough: mode 0444 is caught by the first even for root, and a 0644 file of
  // another owner by access() for an ordinary user.
  return (QFile::permissions(path) & writable) == 0 || ::access(QFile::encodeName(path).constData(), W_OK) != 0;
}

// The schema can be read with this connection (right key, or plain file).
bool CanRead(sql::Connection& conn) {
  // SQLCipher does not notice a wrong key when the key is set, only when a page is first read, so
  // a real query is needed to test it.
  return conn.TryExec(QStringLiteral("SELECT count(*) FROM sqlite_master")) == SQLITE_OK;
}

CRTblDesc ReadDescriptor(sql::Connection& conn, const QString& path) {
  const QString notOurs = QStringLiteral("%1 is not a table or is damaged").arg(path);
  QByteArray body;
  try {
    sql::Statement st(conn.Handle(), QStringLiteral("SELECT body FROM %1 WHERE id = 1").arg(DescriptorTable()));
    if (!st.Step()) Fail(DBIERR_HEADERCORRUPT, notOurs);
    body = st.Value(0).toString().toUtf8();
    st.Reset();
    // Compiling this query is the test: it fails when the records table is missing, and no row is
    // fetched.
    sql::Statement probe(conn.Handle(), QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(DataTable()));
  } catch (const EDBEngineError& e) {
    // Damage is reported again under the file's path; other errors, such as a lock, keep their own
    // code.
    if (e.ErrorCode() != DBIERR_HEADERCORRUPT) throw;
    Fail(DBIERR_HEADERCORRUPT, notOurs);
  }
  CRTblDesc desc;
  if (!DescriptorFromJson(body, desc)) Fail(DBIERR_HEADERCORRUPT, notOurs);
  try {
    // The stored descriptor must pass the same rules as a new one. A violation means a damaged
    // file here, not a bad parameter, so the code is changed below.
    return Normalized(desc);
  } catch (const EDBEngineError&) {
    Fail(DBIERR_HEADERCORRUPT, notOurs);
  }
}

}  // namespace

QString DataTable() { return QStringLiteral("records"); }
QString DescriptorTable() { return QStringLiteral("gardix_descriptor"); }
QString IndexName(int position) { return QStringLiteral("gardix_idx%1").arg(position); }

QString TableFilePath(const QString& directory, const QString& tableName) {
  if (tableName.trimmed().isEmpty()) Fail(DBIERR_INVALIDPARAM, QStringLiteral("no table name"));
  if (HasDirectoryPart(tableName))
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("\"%1\": a table name is a file name without a directory").arg(tableName));
  const QDir dir(directory);
  const QString suffix = QFileInfo(tableName).suffix();
  const bool dbSuffix = suffix.compare(QStringLiteral("DB"), Qt::CaseInsensitive) == 0;
  // Another extension is kept as it is: "USERS.TMP" names that very file and gets no ".DB".
  if (!suffix.isEmpty() && !dbSuffix) return dir.absoluteFilePath(tableName);
  // "USERS", "USERS.DB" and "USERS.db" are one table: use the file that is there.
  const QString base = dbSuffix ? tableName.left(tableName.size() - 3) : tableName;
  const QString given = dbSuffix ? tableName : base + QStringLiteral(".DB");
  if (QFileInfo::exists(dir.absoluteFilePath(given))) return dir.absoluteFilePath(given);
  // Qt's name filters ignore case and treat * and ? as wildcards, so this list can hold files of
  // other names. The test below keeps those with the same length and the same spelling of the
  // base: for "USERS" it accepts "USERS.db" and passes over "users.db".
  const QStringList present = dir.entryList({base + QStringLiteral(".db")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : present) {
    if (name.size() == given.size() && name.startsWith(base)) return dir.absoluteFilePath(name);
  }
  // Nothing is there yet, so the name a new table would get is returned; the caller learns from
  // opening it that it is missing.
  return dir.absoluteFilePath(given);
}

QByteArray KeyOf(const CRTblDesc& desc) {
  if (!desc.bProtected) return {};
  return QByteArray(desc.szPassword.data(), static_cast<qsizetype>(desc.szPassword.size()));
}

std::vector<Field> FieldsOf(const CRTblDesc& desc) {
  std::vector<Field> fields;
  for (const FLDDesc& f : desc.pfldDesc) {
    Field out;
    out.name = ToQString(f.szName);
    out.text = f.iFldType == fldZSTRING;
    out.autoInc = f.iFldType == fldINT32 && f.iSubType == fldstAUTOINC;
    out.width = out.text ? f.iUnits1 : 0;
    fields.push_back(out);
  }
  return fields;
}

CRTblDesc Normalized(const CRTblDesc& desc) {
  // This must come first: the copy of the field list below runs to begin() + iFldCount, which is
  // only valid once the count is known to fit.
  ValidateFields(desc);
  if (desc.iIdxCount > desc.pidxDesc.size() || desc.iOptParams > desc.pfldOptParams.size())
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("the descriptor counts more entries than it holds"));
  CRTblDesc out = desc;
  out.pfldDesc.assign(desc.pfldDesc.begin(), desc.pfldDesc.begin() + desc.iFldCount);
  out.pecrFldOp.clear();
  out.pidxDesc.clear();
  for (int i = 0; i < desc.iIdxCount; ++i) {
    // The list of operations may be shorter than the index list, and an index without an entry is
    // kept. With two indexes and the single operation crDROP, the first goes and the second moves
    // to position 0, which makes it gardix_idx0.
    const bool dropped = i < static_cast<int>(desc.pecrIdxOp.size()) && desc.pecrIdxOp[i] == crDROP;
    if (!dropped) out.pidxDesc.push_back(desc.pidxDesc[i]);
  }
  out.pecrIdxOp.clear();
  out.iIdxCount = static_cast<std::uint16_t>(out.pidxDesc.size());
  out.pfldOptParams.resize(desc.iOptParams);
  // Checked after the reduction, so a dropped index cannot make the descriptor fail and key fields
  // are measured against the fields that remain.
  ValidateIndexes(out);
  return out;
}

// Starts no transaction of its own; the caller wraps it if the tables and the descriptor must
// appear together. Without the indexes, duplicates of a unique key are accepted until
// CreateIndexes runs.
void CreateSchema(sql::Connection& conn, const QString& schema, const CRTblDesc& desc, bool withIndexes) {
  QStringList columns;
  for (const Field& f : FieldsOf(desc)) columns << ColumnDefinition(f);
  conn.Exec(QStringLiteral("CREATE TABLE %1.%2 (%3)")
                .arg(sql::Quote(schema), DataTable(), columns.join(QStringLiteral(", "))));
  // The CHECK on the primary key limits the table to one row, the one that ReadDescriptor selects.
  conn.Exec(QStringLiteral("CREATE TABLE %1.%2 (id INTEGER PRIMARY KEY CHECK (id = 1), body TEXT NOT NULL)")
                .arg(sql::Quote(schema), DescriptorTable()));
  sql::Statement put(conn.Handle(), QStringLiteral("INSERT INTO %1.%2 (id, body) VALUES (1, ?)")
                                        .arg(sql::Quote(schema), DescriptorTable()));
  put.Bind({QString::fromUtf8(DescriptorToJson(desc))});
  put.Step();
  if (withIndexes) CreateIndexes(conn, schema, desc);
}

void CreateIndexes(sql::Connection& conn, const QString& schema, const CRTblDesc& desc) {
  // Positions in the list become the index names, so this needs the same normalized descriptor
  // that was stored. On a filled table, a unique index fails if the records already hold
  // duplicates.
  for (int i = 0; i < static_cast<int>(desc.pidxDesc.size()); ++i) conn.Exec(IndexStatement(schema, desc, i));
}

OpenedTable OpenTableFile(const QString& path, const QList<QByteArray>& passwords) {
  const QFileInfo info(path);
  if (!info.exists()) Fail(DBIERR_NOSUCHTABLE, QStringLiteral("%1 does not exist").arg(path));
  if (!info.isFile()) Fail(DBIERR_HEADERCORRUPT, QStringLiteral("%1 is not a table").arg(path));
  qint64 size = 0;
  const QByteArray header = ReadHeader(path, size);
  const QString damaged = QStringLiteral("%1 is not a table or is damaged").arg(path);
  if (size < kMinFileSize) Fail(DBIERR_HEADERCORRUPT, damaged);

  OpenedTable t;
  t.path = path;
  t.readOnly = ReadOnlyFile(path);
  // Taken before the connection is made, so a file put in its place in between has another
  // identity than the one kept.
  t.fileId = FileId(path);
  const int flags = t.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  const bool plain = header.startsWith(QByteArray(kPlainHeader, sizeof kPlainHeader));
  if (plain) {
    if (PlainFileTruncated(header, size)) Fail(DBIERR_HEADERCORRUPT, damaged);
    t.conn = sql::Connection(path, flags, {});
    if (!CanRead(t.conn)) Fail(DBIERR_HEADERCORRUPT, damaged);
  } else {
    QSet<QByteArray> tried;
    for (const QByteArray& pw : passwords) {
      // An empty password would open the file without a key, and a repeated one would only repeat
      // a failed attempt.
      if (pw.isEmpty() || tried.contains(pw)) continue;
      tried.insert(pw);
      // Each password gets a fresh connection; one that fails the read test is dropped at the end
      // of the turn.
      sql::Connection conn(path, flags, pw);
      if (CanRead(conn)) {
        t.conn = std::move(conn);
        t.key = pw;
        break;
      }
    }
    if (!t.conn.IsOpen())
      Fail(DBIERR_INVALIDPASSWORD, QStringLiteral("%1: no known table password opens it").arg(path));
  }
  t.desc = ReadDescriptor(t.conn, path);
  // These fields describe the file as found, not as stored: a renamed file reports its present
  // name, and protection follows from whether a key was needed. The password stays in t.key only.
  t.desc.szTblName = info.fileName().toStdString();
  t.desc.bProtected = !t.key.isEmpty();
  t.desc.szPassword.clear();
  return t;
}

void CreateTableFile(const QString& path, const CRTblDesc& desc, bool overwrite) {
  const QFileInfo dir(QFileInfo(path).absolutePath());
  if (!dir.isDir()) Fail(DBIERR_OSACCESS, QStringLiteral("the directory %1 does not exist").arg(dir.filePath()));
  if (!dir.isWritable())
    Fail(DBIERR_NOTSUFFTABLERIGHTS, QStringLiteral("no right to create files in %1").arg(dir.filePath()));
  const QString temp = TempPathBeside(path);
  const QByteArray tempName = QFile::encodeName(temp);
  const QByteArray finalName = QFile::encodeName(path);
  try {
    // An unprotected descriptor gives an empty key here and so a plain file.
    sql::Connection conn(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, KeyOf(desc));
    conn.Exec(QStringLiteral("BEGIN"));
    CreateSchema(conn, QStringLiteral("main"), desc, true);
    conn.Exec(QStringLiteral("COMMIT"));
    conn.Close();
    if (overwrite) {
      // rename() swaps the name in one step, so other programs see either the old table or the
      // complete new one.
      if (::rename(tempName.constData(), finalName.constData()) != 0)
        Fail(DBIERR_OSACCESS, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    } else {
      // link() refuses an existing name: a table made meanwhile is never replaced.
      if (::link(tempName.constData(), finalName.constData()) != 0) {
        // Saved at once, because later calls may change errno before the message is built.
        const int err = errno;
        if (err == EEXIST) Fail(DBIERR_FILEEXISTS, QStringLiteral("%1 already exists").arg(path));
        Fail(DBIERR_OSACCESS, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(err))));
      }
      ::unlink(tempName.constData());
    }
  } catch (...) {
    RemoveWithJournal(temp);
    throw;
  }
}

QString TempPathBeside(const QString& path) {
  const QFileInfo info(path);
  QString candidate;
  do {
    // The same directory matters: rename() and link() do not work across file systems. The random
    // number is padded to 16 hex digits, so these names have one length.
    candidate = info.dir().absoluteFilePath(
        QStringLiteral(".gardix-%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
  } while (QFileInfo::exists(candidate));
  return candidate;
}

void RemoveWithJournal(const QString& path) {
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
}

quint64 FileId(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return (static_cast<quint64>(st.st_dev) << 40) ^ static_cast<quint64>(st.st_ino);
}

}  // namespace gardix::platform::db::store
