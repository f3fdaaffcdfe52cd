#pragma once
// The table engine's version as the running program has it, for --version.
#include <QString>

namespace gardix::platform::db {

// "SQLite 3.x.y, SQLCipher 4.x.y" (the SQLCipher part only when the engine has one).
QString EngineVersion();

}  // namespace gardix::platform::db
