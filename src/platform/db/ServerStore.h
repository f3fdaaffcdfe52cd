#pragma once
// The server store: a users table in a PostgreSQL database, named by a connection
// URI where a directory would stand. The records table carries the descriptor as
// its comment; the case-insensitive indexes are expression indexes over a key that
// orders as the file store's collation does. In three parts: ServerConnection
// (libpq connections), ServerSchema (creating, reading and rebuilding the table) and
// ServerStore.cpp (an open table). The store's driver is in StoreDriver.cpp.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "platform/db/TableDesc.h"
#include "platform/db/TableHandle.h"

namespace gardix::platform::db::server {

// The table's name in the database: the bare name without a ".DB" extension.
// Raises INVALIDPARAM for a name with a directory part, a control character, or one too long.
QString ServerTableName(const QString& tableName);

// Connects with each known table password (its text is the role's password), or with
// libpq's own sources when none is known. A URI holding a password is refused.
std::unique_ptr<store::TableHandle> OpenTable(const QString& uri, const QString& tableName,
                                              const QList<QByteArray>& keys);
// Creates the table from a normalized descriptor in one transaction: FILEEXISTS
// when it is there (and overwrite is false).
void CreateTable(const QString& uri, const CRTblDesc& desc, bool overwrite, const QList<QByteArray>& keys);
// Rebuilds the table to `request`, keeping every record, in one transaction.
void RebuildTable(const QString& uri, const CRTblDesc& request, const QByteArray& key);
CRTblDesc ReadDescriptor(const QString& uri, const QString& tableName, const QList<QByteArray>& keys);

}  // namespace gardix::platform::db::server
