#pragma once
// The table file: one SQLCipher database holding the descriptor and the records.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/db/Sql.h"
#include "platform/db/TableDesc.h"

namespace gardix::platform::db::store {

// Inside the file: the records and the descriptor the table was made with.
QString DataTable();        // "records"
QString DescriptorTable();  // "gardix_descriptor"
// SQL name of the index at `position` in the descriptor's index list.
QString IndexName(int position);

// <directory>/<name>, with ".DB" appended to a name without an extension. A name
// with a directory part, or an empty one, raises DBIERR_INVALIDPARAM.
QString TableFilePath(const QString& directory, const QString& tableName);

// The key a descriptor asks for: its password when protected, else none.
QByteArray KeyOf(const CRTblDesc& desc);

struct Field {
  QString name;
  bool text = false;
  bool autoInc = false;
  int width = 0;  // characters, for text
};
std::vector<Field> FieldsOf(const CRTblDesc& desc);

// Raises DBIERR_INVALIDPARAM when the engine cannot build the descriptor; returns
// it reduced to the entries in force (counts applied, dropped indexes removed).
CRTblDesc Normalized(const CRTblDesc& desc);

// Creates the records table, the descriptor table and (optionally) the indexes in
// `schema` ("main" or an attached name), and stores the descriptor.
void CreateSchema(sql::Connection& conn, const QString& schema, const CRTblDesc& desc, bool withIndexes);
void CreateIndexes(sql::Connection& conn, const QString& schema, const CRTblDesc& desc);

// An open table file with its descriptor.
struct OpenedTable {
  sql::Connection conn;
  CRTblDesc desc;
  QString path;
  QByteArray key;  // the one that opened it; empty for a plain file
  bool readOnly = false;
  quint64 fileId = 0;
};

// Opens an existing table: a plain file without a key, otherwise with the first of
// `passwords` (non-empty ones) that opens it. Raises NOSUCHTABLE, INVALIDPASSWORD,
// HEADERCORRUPT or OSACCESS.
OpenedTable OpenTableFile(const QString& path, const QList<QByteArray>& passwords);

// Creates a new table file from a normalized descriptor, atomically: the file
// appears complete or not at all. Without `overwrite` an existing file gives FILEEXISTS.
void CreateTableFile(const QString& path, const CRTblDesc& desc, bool overwrite);

// A fresh name in the same directory that no table or family-file mask matches.
QString TempPathBeside(const QString& path);
void RemoveWithJournal(const QString& path);
// Identity of the file now at `path` (0 when missing): a rebuilt table gets a new one.
quint64 FileId(const QString& path);

}  // namespace gardix::platform::db::store
