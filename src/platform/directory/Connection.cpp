#include "platform/directory/Connection.h"

#include <openssl/x509.h>
#include <sodium.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>

namespace gardix::platform::directory {

namespace {

BindOutcome Outcome(BindResult result, const QString& detail) { return {result, detail.simplified(), {}, {}}; }

struct Endpoint {
  std::optional<BindOutcome> refusal;
  bool startTls = false;
};

// One ldaps:// or ldap:// URI naming a host, and nothing else: libldap would take a
// list, where a later entry could be of another scheme.
Endpoint Check(const QString& uri) {
  const auto bad = [&uri](const QString& why) {
    return Endpoint{Outcome(BindResult::Failed, QStringLiteral("the directory URI \"%1\" %2").arg(uri, why))};
  };
  for (const QChar c : uri) {
    if (c.isSpace() || c == QLatin1Char(',')) return bad(QStringLiteral("must be one URI"));
  }
  LDAPURLDesc* raw = nullptr;
  if (ldap_url_parse(uri.toUtf8().constData(), &raw) != LDAP_URL_SUCCESS)
    return bad(QStringLiteral("is not of the form ldaps://host[:port] or ldap://host[:port]"));
  const ldap::Url url(raw);
  const QString scheme = QString::fromUtf8(url->lud_scheme).toLower();
  if (scheme != QLatin1String("ldaps") && scheme != QLatin1String("ldap"))
    return {Outcome(BindResult::Unprotected,
                    QStringLiteral("a %1:// URI would carry the password without TLS; use ldaps:// or ldap://")
                        .arg(scheme))};
  if (!url->lud_host || !*url->lud_host) return bad(QStringLiteral("names no host"));
  if ((url->lud_dn && *url->lud_dn) || url->lud_attrs || (url->lud_filter && *url->lud_filter) || url->lud_exts)
    return bad(QStringLiteral("may hold only a host and a port"));
  return {std::nullopt, scheme == QLatin1String("ldap")};
}

// OpenSSL's names for the system's store: libldap on GnuTLS has no default of its own.
QString SystemTrustFile() {
  const QString named = qEnvironmentVariable(X509_get_default_cert_file_env());
  return named.isEmpty() ? QFile::decodeName(X509_get_default_cert_file()) : named;
}

// The password's bytes for the bind, zeroed when it is over.
class Secret {
 public:
  explicit Secret(const QString& text) : bytes_(text.toUtf8()) {}
  ~Secret() { sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size())); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  berval Value() { return {static_cast<ber_len_t>(bytes_.size()), bytes_.data()}; }

 private:
  QByteArray bytes_;
};

// libldap takes a timeout of 0 as "do not wait at all".
DirectorySettings WithTimeout(DirectorySettings settings) {
  settings.timeoutSeconds = std::max(1, settings.timeoutSeconds);
  return settings;
}

}  // namespace

Connection::Connection(const DirectorySettings& settings)
    : settings_(WithTimeout(settings)),
      timeout_(ldap::Seconds(settings_.timeoutSeconds)),
      deadline_(settings_.timeoutSeconds) {}

std::optional<BindOutcome> Connection::Open() {
  const Endpoint endpoint = Check(settings_.uri);
  if (endpoint.refusal) {
    deadline_.Stop();
    return endpoint.refusal;
  }
  LDAP* raw = nullptr;
  const int made = ldap_initialize(&raw, settings_.uri.toUtf8().constData());
  handle_.reset(raw);
  if (made != LDAP_SUCCESS) return SetupFailure(made, Stage::Options);
  if (auto failed = SetOptions()) return failed;
  // For ldaps:// this is also the TLS handshake.
  if (const int code = ldap_connect(Get()); code != LDAP_SUCCESS) return SetupFailure(code, Stage::Connect);
  if (endpoint.startTls) {
    if (const int code = ldap_start_tls_s(Get(), nullptr, nullptr); code != LDAP_SUCCESS)
      return SetupFailure(code, Stage::StartTls);
  }
  deadline_.Stop();
  return std::nullopt;
}

std::optional<BindOutcome> Connection::SetOptions() {
  LDAP* ld = Get();
  const int v3 = LDAP_VERSION3, demand = LDAP_OPT_X_TLS_DEMAND, tls12 = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2;
  callbacks_ = {&Connected, &Closed, this};
  const QByteArray caFile = QFile::encodeName(settings_.caFile.isEmpty() ? SystemTrustFile() : settings_.caFile);
  const bool set = ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3) == LDAP_OPT_SUCCESS &&
                   ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) == LDAP_OPT_SUCCESS &&
                   ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout_) == LDAP_OPT_SUCCESS &&
                   ldap_set_option(ld, LDAP_OPT_TIMEOUT, &timeout_) == LDAP_OPT_SUCCESS &&
                   ldap_set_option(ld, LDAP_OPT_CONNECT_CB, &callbacks_) == LDAP_OPT_SUCCESS &&
                   ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) == LDAP_OPT_SUCCESS &&
                   ldap_set_option(ld, LDAP_OPT_X_TLS_PROTOCOL_MIN, &tls12) == LDAP_OPT_SUCCESS &&
                   // Only the CAs named here: none from a folder that ldap.conf may name.
                   ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTDIR, nullptr) == LDAP_OPT_SUCCESS &&
                   ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, caFile.constData()) == LDAP_OPT_SUCCESS;
  if (!set) return SetupFailure(ldap::LastCode(ld), Stage::Options);
  // The options above take effect in a TLS context of this connection's own.
  const int client = 0;
  if (ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &client) != LDAP_OPT_SUCCESS) {
    deadline_.Stop();
    return Outcome(BindResult::Failed,
                   QStringLiteral("the CA file %1 cannot be read").arg(QFile::decodeName(caFile)));
  }
  return std::nullopt;
}

BindOutcome Connection::SetupFailure(int code, Stage stage) {
  const QString why = ldap::Reason(code, Get() ? ldap::LastDiagnostic(Get()) : QString());
  deadline_.Stop();
  if (stage == Stage::Options) return Outcome(BindResult::Failed, why);
  if (deadline_.Passed() || code == LDAP_TIMEOUT)
    return Outcome(BindResult::Unreachable,
                   QStringLiteral("no answer within %1 s (%2)").arg(settings_.timeoutSeconds).arg(why));
  // A connect that got as far as TCP failed in the TLS handshake of ldaps://.
  if (stage == Stage::Connect && !connected_)
    return Outcome(
        code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR ? BindResult::Unreachable : BindResult::Failed, why);
  if (stage == Stage::StartTls && code == LDAP_SERVER_DOWN) return Outcome(BindResult::Unreachable, why);
  if (stage == Stage::StartTls && code != LDAP_CONNECT_ERROR)
    return Outcome(BindResult::Untrusted, QStringLiteral("the server refused StartTLS (%1)").arg(why));
  return Outcome(BindResult::Untrusted,
                 QStringLiteral("TLS failed: the server's certificate is not signed by a trusted CA or not made for "
                                "this host name, or the server does not speak TLS there (%1)")
                     .arg(why));
}

int Connection::Connected(LDAP*, Sockbuf* sb, LDAPURLDesc*, sockaddr*, ldap_conncb* self) {
  auto* connection = static_cast<Connection*>(self->lc_arg);
  ber_socket_t fd = -1;
  ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &fd);
  connection->connected_ = true;
  connection->deadline_.Watch(fd);
  return LDAP_SUCCESS;
}

// Not the socket's end for the deadline: libldap calls this when its own network timeout
// passes in the middle of a TLS handshake, then carries on with a blocking one on the
// same socket. SetupDeadline tells a closed socket by its inode instead.
void Connection::Closed(LDAP*, Sockbuf*, ldap_conncb*) {}

std::optional<BindOutcome> Connection::Bind(const QString& identity, const QString& password) {
  LDAP* ld = Get();
  // Asked for, never required: the password policy's reason for a refusal (locked, expired).
  LDAPControl* rawPolicy = nullptr;
  ldap_create_passwordpolicy_control(ld, &rawPolicy);
  const ldap::Control policy(rawPolicy);
  if (policy) policy->ldctl_iscritical = 0;
  LDAPControl* serverControls[] = {policy.get(), nullptr};
  int id = -1;
  {
    Secret secret(password);
    berval credentials = secret.Value();
    const int sent = ldap_sasl_bind(ld, identity.toUtf8().constData(), LDAP_SASL_SIMPLE, &credentials,
                                    policy ? serverControls : nullptr, nullptr, &id);
    if (sent != LDAP_SUCCESS) return BindFailure(sent, ldap::LastDiagnostic(ld), QString());
  }
  LDAPMessage* rawReply = nullptr;
  timeval wait = timeout_;
  const int got = ldap_result(ld, id, LDAP_MSG_ALL, &wait, &rawReply);
  const ldap::Message reply(rawReply);
  if (got == 0) {
    ldap_abandon_ext(ld, id, nullptr, nullptr);
    return Outcome(BindResult::Unreachable,
                   QStringLiteral("no answer to the bind within %1 s").arg(settings_.timeoutSeconds));
  }
  if (got < 0) return BindFailure(ldap::LastCode(ld), ldap::LastDiagnostic(ld), QString());
  int code = LDAP_OTHER;
  char* rawDiagnostic = nullptr;
  LDAPControl** rawControls = nullptr;
  const int parsed = ldap_parse_result(ld, reply.get(), &code, nullptr, &rawDiagnostic, nullptr, &rawControls, 0);
  const ldap::Text diagnostic(rawDiagnostic);
  const ldap::Controls controls(rawControls);
  if (parsed != LDAP_SUCCESS) return BindFailure(parsed, QString(), QString());
  QString policyError;
  LDAPPasswordPolicyError error = PP_noError;
  if (LDAPControl* answer = ldap_control_find(LDAP_CONTROL_PASSWORDPOLICYRESPONSE, controls.get(), nullptr);
      answer && ldap_parse_passwordpolicy_control(ld, answer, nullptr, nullptr, &error) == LDAP_SUCCESS &&
      error != PP_noError)
    policyError = QString::fromUtf8(ldap_passwordpolicy_err2txt(error));
  if (code == LDAP_SUCCESS && error == PP_changeAfterReset)
    return Outcome(BindResult::Refused,
                   QStringLiteral("the directory wants a new password first (%1)").arg(policyError));
  if (code == LDAP_SUCCESS) return std::nullopt;
  return BindFailure(code, QString::fromUtf8(diagnostic ? diagnostic.get() : ""), policyError);
}

BindOutcome Connection::BindFailure(int code, const QString& diagnostic, const QString& policyError) {
  QString why = ldap::Reason(code, diagnostic);
  if (!policyError.isEmpty()) why += QStringLiteral(" (%1)").arg(policyError);
  switch (code) {
    // A directory says no more than "invalid credentials" for a wrong name, a wrong
    // password, or an account it locked; OpenLDAP says 48 for an entry without a password.
    case LDAP_INVALID_CREDENTIALS:
    case LDAP_INAPPROPRIATE_AUTH:
      return Outcome(BindResult::Refused, why);
    case LDAP_SERVER_DOWN:
    case LDAP_TIMEOUT:
    case LDAP_BUSY:
    case LDAP_UNAVAILABLE:
      return Outcome(BindResult::Unreachable, why);
    default:
      return Outcome(BindResult::Failed, why);
  }
}

Connection::Found Connection::Search(const QString& base, int scope, const QString& filter,
                                     const char* const* attributes) {
  LDAPMessage* raw = nullptr;
  timeval wait = timeout_;
  const int code = ldap_search_ext_s(Get(), base.toUtf8().constData(), scope, filter.toUtf8().constData(),
                                     const_cast<char**>(attributes), 0, nullptr, nullptr, &wait, LDAP_NO_LIMIT, &raw);
  return {code, ldap::Message(raw)};
}

}  // namespace gardix::platform::directory
