/*
 * Raises engine errors, quotes SQL identifiers and reads the lock wait from the environment afresh
 * on each call.
 */
#include "platform/db/store/Query.h"

namespace gardix::platform::db::sql {

void Fail(DBIResult code, const QString& detail) { throw EDBEngineError(code, detail); }

QString Quote(const QString& identifier) {
  QString q = identifier;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

int BusyTimeoutMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("GARDIX_BUSY_TIMEOUT_MS", &ok);
  // Zero is accepted; a negative, unset or non-numeric value gives the default.
  return ok && ms >= 0 ? ms : kDefaultBusyTimeoutMs;
}

}  // namespace gardix::platform::db::sql
