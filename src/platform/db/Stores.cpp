// The one place that tells the stores apart: the driver for a location.
#include "platform/db/file/FileDriver.h"
#include "platform/db/server/ServerDriver.h"
#include "platform/db/store/StoreDriver.h"

namespace gardix::platform::db::store {

namespace {

// "postgresql://..." or "postgres://...": the location names a server database.
bool IsServerUri(const QString& location) {
  return location.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
         location.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

}  // namespace

std::unique_ptr<StoreDriver> ConnectStore(const QString& location) {
  if (IsServerUri(location)) return MakeServerDriver(location);
  return MakeFileDriver(location);
}

}  // namespace gardix::platform::db::store
