#pragma once
// Rebuilding a table file to a new descriptor, keeping its records.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/db/TableDesc.h"

namespace gardix::platform::db::store {

// Builds the new file beside the old one and renames it over the old one; any
// failure leaves the old file as it was. `request` with iFldCount 0 keeps the
// fields, with iIdxCount 0 the indexes; its password (or none) becomes the key.
void RebuildTable(const QString& path, const CRTblDesc& request, const QList<QByteArray>& passwords);

}  // namespace gardix::platform::db::store
