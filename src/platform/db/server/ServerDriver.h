#pragma once
// The server store's driver: tables in a PostgreSQL database named by a connection URI.
#include <QString>
#include <memory>

#include "platform/db/store/StoreDriver.h"

namespace gardix::platform::db::store {

std::unique_ptr<StoreDriver> MakeServerDriver(const QString& uri);

}  // namespace gardix::platform::db::store
