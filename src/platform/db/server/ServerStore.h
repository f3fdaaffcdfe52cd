#pragma once
// The server store: a users table in a PostgreSQL database, named by a connection
// URI where a directory would stand. The records table carries the descriptor as
// its comment; the case-insensitive indexes are expression indexes over a key that
// orders as the file store's collation does. In parts: ServerConnection (libpq
// connections), ServerSchema (creating, reading and rebuilding the table), ServerStore
// (an open table) and ServerDriver (the store's driver).
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "platform/db/TableDesc.h"
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db::server {

// Connects with each known table password (its text is the role's password), or with
// libpq's own sources when none is known. A URI holding a password is refused.
std::unique_ptr<store::TableHandle> OpenTable(const QString& uri, const QString& tableName,
                                              const QList<QByteArray>& keys);
CRTblDesc ReadDescriptor(const QString& uri, const QString& tableName, const QList<QByteArray>& keys);

}  // namespace gardix::platform::db::server
