#pragma once
// The server store's schema: the records table, its indexes and comment, and
// gardix_ci_key. See docs/formats.md, "7. The server schema". Inside the server store only.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/db/TableDesc.h"
#include "platform/db/server/PgSql.h"

namespace gardix::platform::db::server {

inline const QString kRowid = QStringLiteral("gardix_rowid");

// "table "<name>" at <URI>", for messages.
QString Where(const QString& uri, const QString& table);

// The table's name in the database: the bare name without a ".DB" extension.
// Raises INVALIDPARAM for a name with a directory part, a control character, or one too long.
QString ServerTableName(const QString& tableName);

// The table kept beside `table`'s records under `suffix`: "<table>_gardix_<suffix>".
// Raises INVALIDPARAM when the server could not keep that name whole.
QString BesideTableName(const QString& table, const QString& suffix);

struct TableInfo {
  qint64 oid = 0;
  CRTblDesc desc;
};

// The table's identity and descriptor; NOSUCHTABLE, HEADERCORRUPT or NEWERFORMAT.
TableInfo ReadInfo(pg::Connection& conn, const QString& uri, const QString& table);
// The role may insert, update and delete, and the session is not read-only.
bool Writable(pg::Connection& conn, qint64 oid);

// Creates the table from a normalized descriptor in one transaction: FILEEXISTS
// when it is there (and overwrite is false).
void CreateTable(const QString& uri, const CRTblDesc& desc, bool overwrite, const QList<QByteArray>& keys);
// Rebuilds the table to `request`, keeping every record, in one transaction.
void RebuildTable(const QString& uri, const CRTblDesc& request, const QByteArray& key);

}  // namespace gardix::platform::db::server
