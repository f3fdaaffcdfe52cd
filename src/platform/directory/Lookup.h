#pragma once
// After the bind: what the directory says of the user, read as that user. Inside
// platform/directory only.
#include <QString>

#include "platform/directory/Connection.h"

namespace gardix::platform::directory {

// Accepted with the real name and the groups under settings.base (none without a base,
// nor when the user's entry is not found there), or Failed when the directory could not
// be read.
BindOutcome ReadUser(Connection& connection, const DirectorySettings& settings, const QString& identity);

}  // namespace gardix::platform::directory
