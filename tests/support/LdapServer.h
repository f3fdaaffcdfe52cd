#pragma once
// A throwaway OpenLDAP directory for the directory tests, made and run by
// scripts/lib/ldap-server.sh (which lists its users, groups and password policy): slapd
// as the current user in a temporary folder, on free loopback ports, started on first
// use and stopped when the test program ends (a GoogleTest environment, and RAII when it
// exits early). Folders of test programs that died are stopped and removed by the next start.
#include <QString>

namespace gardix::test {

class LdapServer {
 public:
  static constexpr const char* kPeople = "ou=people,dc=example,dc=org";
  static constexpr const char* kSuffix = "dc=example,dc=org";
  // The password the script gives each user.
  static QString PasswordOf(const QString& uid) { return QStringLiteral("Secret-") + uid; }

  // The program's directory, started on first call; null when it cannot run (Why()).
  static LdapServer* Get();
  static QString Why();
  // A test may skip when there is no directory, unless the environment variable CI is set.
  static bool MaySkip() { return !qEnvironmentVariableIsSet("CI"); }
  static void StopAll();  // the environment's tear-down

  ~LdapServer();
  LdapServer(const LdapServer&) = delete;
  LdapServer& operator=(const LdapServer&) = delete;

  QString Uri() const;       // ldap://127.0.0.1:PORT/, where StartTLS works
  QString LdapsUri() const;  // ldaps://127.0.0.1:PORT/
  // ldaps:// at an address of this machine that the certificate does not name; empty
  // when 127.0.0.2 cannot be used here.
  QString MismatchUri() const;
  QString CaFile() const;       // signed the server's certificate
  QString OtherCaFile() const;  // a CA the server never used
  QString Log() const;          // slapd's log so far, for failure messages

  // Membership of a groupOfNames, changed at once (uid with no DN special characters).
  void AddMember(const QString& group, const QString& uid);
  void RemoveMember(const QString& group, const QString& uid);
  // Stops slapd (its data stays) and starts it again on the same ports.
  void Stop();
  void Start();

 private:
  LdapServer() = default;
  void Create();
  void Modify(const QString& group, const QString& change, const QString& uid);
  QString Script(const QStringList& arguments, const QByteArray& input = {}) const;
  QString dir_;
  int port_ = 0;
  int tlsPort_ = 0;
  bool alternate_ = false;
};

}  // namespace gardix::test
