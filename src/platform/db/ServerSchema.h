#pragma once
// The server store's schema: the records table, its indexes and comment, and
// gardix_ci_key. See docs/formats.md, "7. The server schema". Inside the server store only.
#include <QString>

#include "platform/db/PgSql.h"
#include "platform/db/TableDesc.h"

namespace gardix::platform::db::server {

inline const QString kRowid = QStringLiteral("gardix_rowid");

// "table "<name>" at <URI>", for messages.
QString Where(const QString& uri, const QString& table);

struct TableInfo {
  qint64 oid = 0;
  CRTblDesc desc;
};

// The table's identity and descriptor; NOSUCHTABLE, HEADERCORRUPT or NEWERFORMAT.
TableInfo ReadInfo(pg::Connection& conn, const QString& uri, const QString& table);
// The role may insert, update and delete, and the session is not read-only.
bool Writable(pg::Connection& conn, qint64 oid);

}  // namespace gardix::platform::db::server
