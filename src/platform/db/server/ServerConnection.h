#pragma once
// The server store's connections: libpq's options from a URI, and the table
// passwords tried in turn. Inside the server store only.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "platform/db/server/PgSql.h"

namespace gardix::platform::db::server {

struct Connected {
  std::unique_ptr<pg::Connection> conn;
  bool withPassword = false;
};

// The first known table password the server takes; libpq's own sources without one.
// Whether a connection to `uri` could be read or changed on the way: a host that is
// not this machine, under an sslmode below verify-full (the URI's, else PGSSLMODE, else
// libpq's default, prefer). A URI that does not parse is refused where it connects.
bool OpenToTampering(const QString& uri);

Connected Connect(const QString& uri, const QList<QByteArray>& keys);

}  // namespace gardix::platform::db::server
