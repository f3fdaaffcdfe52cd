#pragma once
// An open table file as the cursor sees it, in SQLite's spelling.
#include <memory>

#include "platform/db/file/Store.h"
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db::store {

std::unique_ptr<TableHandle> FileHandle(OpenedTable table);

}  // namespace gardix::platform::db::store
