#pragma once
// Rebuilding a table file to a new descriptor, keeping its records.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/db/TableDesc.h"

namespace gardix::platform::db::store {

// Rebuilds the table in place to a new descriptor, keeping its records, inside one
// transaction of the table file: other programs see a schema change, and a failure
// changes nothing. Opened with exactly `key` (empty: a plain table); the table's
// protection stays as it is. `request` with iFldCount 0 keeps the fields, with
// iIdxCount 0 the indexes.
void RebuildTable(const QString& path, const CRTblDesc& request, const QByteArray& key);

// Adds, changes or removes the table's encryption; opened with exactly `currentKey`.
// Atomic: on failure the file is as it was.
void ChangeTableKey(const QString& path, const QByteArray& currentKey, const QByteArray& newKey);

// Rewrites an encrypted table kept in SQLCipher 3's settings with the current ones,
// same key, same records; opened with exactly `key`. Atomic like a change of key.
// false: nothing to do (already current, or a plain file, which every build opens).
bool UpgradeTableFormat(const QString& path, const QByteArray& key);

}  // namespace gardix::platform::db::store
