/*
 * Opens connections to the server from a URI and a list of table passwords. Connect() tries the
 * passwords in turn, building libpq's options for each with ConnectParams(), and stops at the
 * first that is accepted or at an error other than a refused password. OpenToTampering() judges
 * the URI and the environment without connecting.
 */
#include "platform/db/server/ServerConnection.h"

#include <QRegularExpression>
#include <string>
#include <utility>
#include <vector>

#include "common/TableKey.h"
#include "platform/core/ConnectionText.h"

namespace gardix::platform::db::server {

using core::ShownUri;
using sql::Fail;

namespace {

constexpr int kConnectTimeoutSeconds = 10;

// libpq's options of a URI; a URI holding a password (of the role, or of the SSL
// key: any password-like option) is refused: it would be stored in forms and
// settings in the clear.
std::vector<std::pair<std::string, std::string>> ConnectParams(const QString& uri, const QByteArray& key) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
  if (!options) {
    // libpq quotes the offending token, which may be a secret.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    const QString why = QString::fromUtf8(error ? error : "").trimmed().replace(quoted, QStringLiteral("\"***\""));
    PQfreemem(error);
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("not a valid connection URI (%1): %2").arg(ShownUri(uri), why));
  }
  QString secret;
  bool timeout = false;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // libpq lists all options it knows; those the URI does not set have no value.
    if (!o->val || !*o->val) continue;
    const QString keyword = QString::fromLatin1(o->keyword);
    if (secret.isEmpty() && core::IsPasswordOption(keyword)) secret = keyword;
    timeout = timeout || keyword == QLatin1String("connect_timeout");
  }
  // Freed before Fail() raises; `secret` is a copy.
  PQconninfoFree(options);
  if (!secret.isEmpty())
    Fail(DBIERR_INVALIDPARAM, core::UriPasswordRefused(secret));
  // Later entries override what the URI in "dbname" says. So UTF8 holds even if the URI asks for
  // another encoding, and the timeout is added below just when the URI has none.
  std::vector<std::pair<std::string, std::string>> params{{"dbname", uri.toStdString()},
                                                          {"client_encoding", "UTF8"}};
  if (!timeout) params.emplace_back("connect_timeout", std::to_string(kConnectTimeoutSeconds));
  if (!key.isEmpty())
    params.emplace_back("password", TablePasswordOf(std::string_view(key.constData(), key.size())));
  return params;
}

bool IsThisMachine(const QString& host) {
  return host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')) ||
         host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

}  // namespace

bool OpenToTampering(const QString& uri) {
  PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), nullptr);
  if (!options) return false;
  QString host, hostaddr, sslmode;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const QLatin1String keyword(o->keyword);
    if (keyword == QLatin1String("host")) host = QString::fromUtf8(o->val);
    if (keyword == QLatin1String("hostaddr")) hostaddr = QString::fromUtf8(o->val);
    if (keyword == QLatin1String("sslmode")) sslmode = QString::fromUtf8(o->val);
  }
  PQconninfoFree(options);
  if (sslmode.isEmpty()) sslmode = qEnvironmentVariable("PGSSLMODE");
  if (sslmode == QLatin1String("verify-full")) return false;
  // PGHOST matters when the URI names no host at all.
  if (host.isEmpty() && hostaddr.isEmpty()) host = qEnvironmentVariable("PGHOST");
  // One foreign entry is enough: "localhost,db1" without a hostaddr splits into "localhost", "db1"
  // and "", and "db1" gives true.
  for (const QString& h : (host + QLatin1Char(',') + hostaddr).split(QLatin1Char(','))) {
    if (!IsThisMachine(h.trimmed())) return true;
  }
  return false;
}

Connected Connect(const QString& uri, const QList<QByteArray>& keys) {
  QList<QByteArray> tried;
  for (const QByteArray& key : keys) {
    // Keys "", "A", "A", "B" leave "A" and "B", so a refused password is not sent twice.
    if (!key.isEmpty() && !tried.contains(key)) tried << key;
  }
  // One empty key makes the loop run once, without a password of ours.
  if (tried.isEmpty()) tried << QByteArray();
  for (qsizetype i = 0;; ++i) {
    try {
      Connected c{std::make_unique<pg::Connection>(ConnectParams(uri, tried[i])), !tried[i].isEmpty()};
      // Set for the session, so that a connection made anew waits no longer for locks than this
      // one.
      c.conn->SetForSession(QStringLiteral("SET lock_timeout = %1").arg(sql::BusyTimeoutMs()));
      return c;
    } catch (const EDBEngineError& e) {
      // The last refusal is passed on, which also ends the loop; an unreachable server or a bad
      // URI is raised at once.
      if (e.ErrorCode() != DBIERR_INVALIDPASSWORD || i + 1 == tried.size()) throw;
    }
  }
}

}  // namespace gardix::platform::db::server
