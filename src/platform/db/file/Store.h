#pragma once
// The table inside its file: one SQLCipher database holding the descriptor and the
// records; opening and creating table files.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/db/TableDesc.h"
#include "platform/db/file/Sql.h"
#include "platform/db/file/TableFile.h"
#include "platform/db/store/Fields.h"
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db::store {

// Inside the file: the records and the descriptor the table was made with.
QString DataTable();        // "records"
QString DescriptorTable();  // "gardix_descriptor"
QString CountTable();       // "gardix_count": the number of records, kept by triggers
// SQL name of the index at `position` in the descriptor's index list.
QString IndexName(int position);
// The table kept beside the records under `suffix`: "gardix_side_<suffix>".
QString BesideTable(const QString& suffix);
// Copies every table kept beside the records (with its indexes and rows) from the
// main schema of `conn` into `schema`, for a file rewritten under a new key.
void CopyBeside(sql::Connection& conn, const QString& schema);

// The column definitions of the records table.
QString ColumnList(const CRTblDesc& desc);
// Creates the records table, the descriptor table and (optionally) the indexes in
// `schema` ("main" or an attached name), and stores the descriptor.
void CreateSchema(sql::Connection& conn, const QString& schema, const CRTblDesc& desc, bool withIndexes);
void CreateIndexes(sql::Connection& conn, const QString& schema, const CRTblDesc& desc);
// (Re)creates the kept record count of `schema`: the count table set to count(*) and
// the triggers that keep it in every insert's and delete's transaction.
void KeepCount(sql::Connection& conn, const QString& schema);
// Inside a read: the kept count, when the file has one in force (table and both
// triggers there); none for a table made before it, or one whose triggers are gone.
std::optional<qint64> KeptCount(sql::Link& conn);
bool HasCountTable(sql::Connection& conn);

// An open table file with its descriptor.
struct OpenedTable {
  sql::Connection conn;
  CRTblDesc desc;
  QString path;
  QByteArray key;  // the one that opened it; empty for a plain file
  sql::CipherFormat format = sql::CipherFormat::Current;  // the settings the key opened it with
  bool readOnly = false;
  FileLock lock;               // on the file `conn` opened; see SameFileScope
  qint64 schemaVersion = 0;    // a rebuild in place changes it
  quint64 fileId = 0;          // of the file `conn` opened
  unsigned dataVersion = 0;    // SQLite's data version when the file was last checked
  bool keptCount = false;      // the file has a count table (see KeptCount)
};

// Opens an existing table: a plain file without a key, otherwise with the first of
// `passwords` (non-empty ones) that opens it, in the current format or SQLCipher 3's.
// Raises NOSUCHTABLE, INVALIDPASSWORD, LOCKED (held by another program past the busy wait),
// HEADERCORRUPT, NOTSUFFTABLERIGHTS or OSACCESS. Leftover temporaries beside it go first.
// A damaged file is HEADERCORRUPT whatever the password, wherever the damage shows
// (docs/formats.md, "4. Key derivation"); only an intact-looking one is INVALIDPASSWORD.
OpenedTable OpenTableFile(const QString& path, const QList<QByteArray>& passwords);
// The same with exactly this key: empty for a plain file, and a key for an encrypted
// one; anything else is INVALIDPASSWORD.
OpenedTable OpenTableWithKey(const QString& path, const QByteArray& key);

// Creates a new table file from a normalized descriptor, atomically: the file
// appears complete or not at all. Without `overwrite` an existing file gives FILEEXISTS.
void CreateTableFile(const QString& path, const CRTblDesc& desc, bool overwrite);

// Marks an open table file as replaced (inside the caller's write transaction), and
// tells whether a file is marked. A marked file is never written again.
void MarkRetired(sql::Connection& conn, bool retired);
bool IsRetired(sql::Connection& conn);
// Inside a write transaction of `t`: raises RECCHANGED unless the file is still the
// table `t` opened (same file, not retired, no rebuild since).
void CheckUnchanged(OpenedTable& t);
bool SchemaChanged(OpenedTable& t);
// After a read of an encrypted file failed: raises HEADERCORRUPT naming the pages
// SQLCipher's check finds damaged, if any. It reads the whole file.
void FailIfDamaged(OpenedTable& t);

// SQLite's data version of the connection's file: it changes with every commit to
// the file, by any program, as seen at the start of the connection's last read.
unsigned DataVersion(sql::Connection& conn);
// After a read: unless nothing was committed to the file since it was last checked,
// checks that it is still the table `t` opened (not retired, not replaced); raises
// RECCHANGED otherwise. A replacement marks the old file retired, a commit, before it
// renames, so a read that saw no commit read the table.
void CheckAfterRead(OpenedTable& t);

// Runs a read of `t`. A read that fails because another program rebuilt the table
// meanwhile (an index or field it used is gone) says so; one through a replaced file
// raises RECCHANGED; one through damaged pages names them.
template <typename Fn>
auto Reading(OpenedTable& t, Fn&& fn) -> decltype(fn()) {
  try {
    if constexpr (std::is_void_v<decltype(fn())>) {
      fn();
      CheckAfterRead(t);
    } else {
      auto result = fn();
      CheckAfterRead(t);
      return result;
    }
  } catch (const EDBEngineError& e) {
    if (e.ErrorCode() == DBIERR_HEADERCORRUPT) {
      if (SchemaChanged(t)) FailReplaced(t.path);
      FailIfDamaged(t);
    }
    throw;
  }
}

}  // namespace gardix::platform::db::store
