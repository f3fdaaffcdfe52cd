#pragma once
// The file store's driver: tables as encrypted or plain files in a folder.
#include <QString>
#include <memory>

#include "platform/db/store/StoreDriver.h"

namespace gardix::platform::db::store {

std::unique_ptr<StoreDriver> MakeFileDriver(const QString& folder);

}  // namespace gardix::platform::db::store
