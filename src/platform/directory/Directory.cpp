#include "platform/directory/Directory.h"

#include "platform/directory/Connection.h"
#include "platform/directory/Escaping.h"
#include "platform/directory/Lookup.h"
#include "platform/directory/Sigpipe.h"

namespace gardix::platform::directory {

BindOutcome Authenticate(const DirectorySettings& settings, const QString& typedName, const QString& password) {
  // Many directories take a bind with a name and no password as an anonymous bind, and
  // report success.
  if (password.isEmpty())
    return {BindResult::EmptyPassword, QStringLiteral("no password was given"), {}, {}};
  if (!settings.bindTemplate.contains(QLatin1String("%u")))
    return {BindResult::Failed, QStringLiteral("the bind template has no %u for the user's name"), {}, {}};
  const QString identity = BindIdentity(settings.bindTemplate, typedName);
  if (identity.isNull())
    return {BindResult::Refused, QStringLiteral("the name cannot be used for a directory sign-in"), {}, {}};
  const SigpipeHeld quiet;  // until the connection is gone: its unbind writes too
  Connection connection(settings);
  if (auto failed = connection.Open()) return *failed;
  if (auto refused = connection.Bind(identity, password)) return *refused;
  return ReadUser(connection, settings, identity);
}

}  // namespace gardix::platform::directory
