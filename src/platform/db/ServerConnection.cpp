/*
 * Opens a server connection from a URI and a list of candidate keys. Connect drops empty and
 * repeated keys and tries the rest in order, while ConnectParams checks the URI and turns it and
 * one key into libpq parameters. Only a password error leads to the next key; other errors end the
 * search at once.
 */
#include "platform/db/ServerConnection.h"

#include <string>
#include <utility>
#include <vector>

#include "common/TableKey.h"

namespace gardix::platform::db::server {

using sql::Fail;

namespace {

constexpr int kConnectTimeoutSeconds = 10;

// libpq's options of a URI; a URI holding a password is refused: it would be
// stored in forms and settings in the clear.
std::vector<std::pair<std::string, std::string>> ConnectParams(const QString& uri, const QByteArray& key) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
  if (!options) {
    const QString why = QString::fromUtf8(error ? error : "").trimmed();
    PQfreemem(error);
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("not a valid connection URI: %1").arg(why));
  }
  bool password = false, timeout = false;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // Options the URI leaves out have no value here, so only what it sets itself is counted.
    if (!o->val || !*o->val) continue;
    password = password || std::string(o->keyword) == "password";
    timeout = timeout || std::string(o->keyword) == "connect_timeout";
  }
  PQconninfoFree(options);
  if (password)
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("a connection URI must not hold a password; give it as the table "
                                             "password or in ~/.pgpass"));
  // libpq lets a later parameter override an earlier one, so UTF8, which the text conversions in
  // pg rely on, wins over the URI, and the timeout is added only where the URI has none.
  std::vector<std::pair<std::string, std::string>> params{{"dbname", uri.toStdString()},
                                                          {"client_encoding", "UTF8"}};
  if (!timeout) params.emplace_back("connect_timeout", std::to_string(kConnectTimeoutSeconds));
  if (!key.isEmpty())
    params.emplace_back("password", TablePasswordOf(std::string_view(key.constData(), key.size())));
  return params;
}

}  // namespace

Connected Connect(const QString& uri, const QList<QByteArray>& keys) {
  QList<QByteArray> tried;
  for (const QByteArray& key : keys) {
    if (!key.isEmpty() && !tried.contains(key)) tried << key;
  }
  // One attempt without a key leaves libpq its own sources, such as ~/.pgpass.
  if (tried.isEmpty()) tried << QByteArray();
  for (qsizetype i = 0;; ++i) {
    try {
      Connected c{std::make_unique<pg::Connection>(ConnectParams(uri, tried[i])), !tried[i].isEmpty()};
      // A lock wait past this limit comes back as DBIERR_LOCKED.
      c.conn->Exec(QStringLiteral("SET lock_timeout = %1").arg(sql::kBusyTimeoutMs));
      return c;
    } catch (const EDBEngineError& e) {
      // With keys a and b, refusing a moves on to b and refusing b raises, so the loop needs no
      // end condition.
      if (e.ErrorCode() != DBIERR_INVALIDPASSWORD || i + 1 == tried.size()) throw;
    }
  }
}

}  // namespace gardix::platform::db::server
