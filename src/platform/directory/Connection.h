#pragma once
// One connection to a directory: TLS is set up before anything else is sent on it, with
// the certificate and host name checked under this connection's own TLS options (never
// libldap's process-wide ones). Inside platform/directory only.
#include <QString>
#include <optional>

#include "platform/directory/Directory.h"
#include "platform/directory/Ldap.h"
#include "platform/directory/SetupDeadline.h"

namespace gardix::platform::directory {

class Connection {
 public:
  explicit Connection(const DirectorySettings& settings);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Checks the URI, connects and sets up TLS (ldaps:// at once, ldap:// by StartTLS).
  // Nothing when that worked, else why not.
  std::optional<BindOutcome> Open();
  // A simple bind; nothing when the directory accepted it.
  std::optional<BindOutcome> Bind(const QString& identity, const QString& password);

  struct Found {
    int code = LDAP_SUCCESS;
    ldap::Message message;  // the entries, also with a failure code when there are some
  };
  Found Search(const QString& base, int scope, const QString& filter, const char* const* attributes);
  LDAP* Get() const { return handle_.get(); }

 private:
  enum class Stage { Options, Connect, StartTls };
  std::optional<BindOutcome> SetOptions();
  BindOutcome SetupFailure(int code, Stage stage);
  static BindOutcome BindFailure(int code, const QString& diagnostic, const QString& policyError);

  static int Connected(LDAP*, Sockbuf* sb, LDAPURLDesc*, sockaddr*, ldap_conncb* self);
  static void Closed(LDAP*, Sockbuf*, ldap_conncb*);

  DirectorySettings settings_;
  timeval timeout_;
  bool connected_ = false;  // a TCP connection was made: what failed after it is TLS
  // Both outlive the handle: libldap calls back into them until it is unbound.
  SetupDeadline deadline_;
  ldap_conncb callbacks_{};
  ldap::Handle handle_;
};

}  // namespace gardix::platform::directory
