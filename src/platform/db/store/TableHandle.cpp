/*
 * Gives the stores one shared error for a table rebuilt while it was open.
 */
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db::store {

void FailReplaced(const QString& path) {
  sql::Fail(DBIERR_RECCHANGED, QStringLiteral("%1 was rebuilt by another program; open it again").arg(path));
}

}  // namespace gardix::platform::db::store
