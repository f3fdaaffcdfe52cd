#pragma once
// Signing in with a directory's password (OpenLDAP, Active Directory): one simple bind
// as the typed name, never without TLS, then what the directory says of that user.
// Synchronous: a call waits at most about the timeout for each step.
#include <QString>
#include <QStringList>

namespace gardix::platform::directory {

struct DirectorySettings {
  // ldaps://host[:port], or ldap://host[:port], over which StartTLS is always required.
  QString uri;
  // PEM file of the CAs that may sign the server's certificate; empty: the system's
  // trust store (OpenSSL's default file, or the one SSL_CERT_FILE names). The
  // certificate and the host name are always checked.
  QString caFile;
  // The bind name, %u standing for the typed name: a DN ("uid=%u,ou=people,dc=example,dc=org")
  // or an Active Directory user principal name ("%u@EXAMPLE.ORG"); see BindIdentity.
  QString bindTemplate;
  // Where the user's entry and groups are read, as that user; empty: neither is read.
  QString base;
  // For setting up the connection (TCP and TLS), and again for each request.
  int timeoutSeconds = 10;
};

enum class BindResult {
  Accepted,
  Refused,        // wrong name or password, also a locked, expired or removed account
  EmptyPassword,  // refused before any network traffic
  Unreachable,    // no server, or no answer in time
  Untrusted,      // the certificate or host name check failed, or StartTLS was refused or unavailable
  Unprotected,    // a URI that would send the password without TLS (ldapi://)
  Failed,         // anything else (settings, the server's other errors): see detail
};

struct BindOutcome {
  BindResult result = BindResult::Failed;
  QString detail;  // the library's or server's reason, one line, for the message
  QString realName;  // displayName, else cn: read when base is set
  QStringList groups;  // the cn of each group the user is a member of, sorted
};

// Never sends or logs the password anywhere but in the bind; the copy made for the bind
// is zeroed after it. A name the template cannot take (BindIdentity) is Refused, also
// before any network traffic.
BindOutcome Authenticate(const DirectorySettings& settings, const QString& typedName, const QString& password);

}  // namespace gardix::platform::directory
