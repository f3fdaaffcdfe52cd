/*
 * Makes one slapd directory per test program by running the shell script in child processes. The
 * first Get() checks for the needed programs, and Create() clears leftovers and tries up to three
 * times to start a server; the outcome, a server or a reason, is kept for later calls. Membership
 * changes, Stop() and Start() go through Script(), which passes the adopted folder on. Run()
 * reports failure by throwing: Get() turns that into null plus a text, while tests that call the
 * other operations get the exception itself.
 */
#include "LdapServer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "SilentListener.h"

namespace gardix::test {

namespace {

const QString kPrefix = QStringLiteral("gardix-ldap-");
const QString kOwnerFile = QStringLiteral("owner.pid");
const QString kScript = QStringLiteral(GARDIX_SOURCE_DIR "/scripts/lib/ldap-server.sh");
const QString kAlternateAddress = QStringLiteral("127.0.0.2");

// Built on first use. When that is after the constants above are set up, it is destroyed before
// them at exit, so the destructor can still use kScript.
std::unique_ptr<LdapServer>& Instance() {
  static std::unique_ptr<LdapServer> server;
  return server;
}

QString& Reason() {
  static QString why;
  return why;
}

// Set before the attempt, so a failed start is not repeated by each test: later calls get null at
// once and Why() still holds the first reason.
bool tried = false;

// Standard error is merged into the output, so the text thrown for a non-zero exit or a crash
// contains the program's own message.
QString Run(const QStringList& command, const QByteArray& input = {}) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(command.front(), command.mid(1));
  p.write(input);
  // A command that reads standard input sees its end only now; without this it would wait until
  // the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    throw std::runtime_error(("timed out: " + command.join(QLatin1Char(' '))).toStdString());
  }
  const QString out = QString::fromLocal8Bit(p.readAll());
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error((command.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") + out).toStdString());
  return out;
}

// A port that was free a moment ago; slapd failing to take it is retried with others.
int FreePort() { return SilentListener().Port(); }

bool CanListen(const QString& address, int port) { return SilentListener(address, port).Valid(); }

// Gives the first program not found, or an empty string. The server programs are checked by full
// path, the others through the shell, because "command -v" is a shell builtin.
QString Missing() {
  for (const QString& program : {QStringLiteral("/usr/sbin/slapd"), QStringLiteral("/usr/sbin/slapadd")}) {
    if (!QFile::exists(program)) return program;
  }
  for (const QString& program : {QStringLiteral("openssl"), QStringLiteral("ldapmodify")}) {
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v ") + program});
    if (!p.waitForFinished() || p.exitCode() != 0) return program;
  }
  return {};
}

// Folders of test programs that died without stopping their directory.
void RemoveStrays() {
  const QDir tmp = QDir::temp();
  for (const QString& name : tmp.entryList({kPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString dir = tmp.filePath(name);
    QFile owner(dir + QLatin1Char('/') + kOwnerFile);
    // Without an owner file nothing tells whose folder it is; another program may be just creating
    // it.
    if (!owner.open(QIODevice::ReadOnly)) continue;
    const pid_t pid = QString::fromLatin1(owner.readAll()).trimmed().toInt();
    owner.close();
    // Signal 0 only asks whether the process exists. Success or a permission error means that it
    // does, so only ESRCH counts as dead. An unreadable number becomes 0, which kill() would take
    // as the caller's own process group.
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    try {
      Run({QStringLiteral("bash"), kScript, QStringLiteral("stop"), dir});
    } catch (const std::exception&) {
    }
    QDir(dir).removeRecursively();
  }
}

class DirectoryEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { LdapServer::StopAll(); }
};

// Runs during static initialization, since an environment has to be registered before the tests
// run. GoogleTest takes ownership of the object.
const bool kEnvironment = [] {
  ::testing::AddGlobalTestEnvironment(new DirectoryEnvironment);
  return true;
}();

}  // namespace

LdapServer* LdapServer::Get() {
  if (tried) return Instance().get();
  tried = true;
  if (const QString missing = Missing(); !missing.isEmpty()) {
    Reason() = missing + QStringLiteral(" is not installed (scripts/install-deps installs slapd, ldap-utils and "
                                        "openssl): the directory tests cannot run");
    return nullptr;
  }
  std::unique_ptr<LdapServer> server(new LdapServer);
  try {
    server->Create();
  } catch (const std::exception& e) {
    Reason() = QStringLiteral("the test directory did not start: ") + QString::fromUtf8(e.what());
    return nullptr;
  }
  // Stored only after Create() succeeded. On failure the local object is destroyed with an empty
  // dir_, and its destructor does nothing.
  Instance() = std::move(server);
  return Instance().get();
}

QString LdapServer::Why() { return Reason(); }

void LdapServer::StopAll() { Instance().reset(); }

LdapServer::~LdapServer() {
  if (dir_.isEmpty()) return;
  // An exception leaving a destructor would end the program, so a failed stop is dropped and the
  // folder is still removed.
  try {
    Stop();
  } catch (const std::exception&) {
  }
  QDir(dir_).removeRecursively();
}

void LdapServer::Create() {
  RemoveStrays();
  std::string last;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each attempt has its own folder and ports; a failed one's folder goes when `temp` leaves
    // scope.
    QTemporaryDir temp(QDir::temp().filePath(kPrefix + QStringLiteral("XXXXXX")));
    if (!temp.isValid()) throw std::runtime_error("no temporary folder");
    QFile owner(temp.path() + QLatin1Char('/') + kOwnerFile);
    if (!owner.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the owner file");
    // Written before slapd starts, so that a program dying during the start leaves a folder
    // RemoveStrays() can recognise.
    owner.write(QByteArray::number(QCoreApplication::applicationPid()));
    owner.close();
    port_ = FreePort();
    tlsPort_ = FreePort();
    alternate_ = CanListen(kAlternateAddress, tlsPort_);
    QStringList arguments{QStringLiteral("start"), temp.path(), QString::number(port_), QString::number(tlsPort_)};
    if (alternate_) arguments << kAlternateAddress;
    try {
      Run(QStringList{QStringLiteral("bash"), kScript} + arguments);
      // From here the folder belongs to this object, and the destructor removes it.
      temp.setAutoRemove(false);
      dir_ = temp.path();
      return;
    } catch (const std::exception& e) {
      last = e.what();
      try {
        // Ends whatever the failed start left running before `temp` deletes the folder beneath it.
        Run({QStringLiteral("bash"), kScript, QStringLiteral("stop"), temp.path()});
      } catch (const std::exception&) {
      }
    }
  }
  throw std::runtime_error(last);
}

QString LdapServer::Uri() const { return QStringLiteral("ldap://127.0.0.1:%1/").arg(port_); }

QString LdapServer::LdapsUri() const { return QStringLiteral("ldaps://127.0.0.1:%1/").arg(tlsPort_); }

QString LdapServer::MismatchUri() const {
  return alternate_ ? QStringLiteral("ldaps://%1:%2/").arg(kAlternateAddress).arg(tlsPort_) : QString();
}

QString LdapServer::CaFile() const { return dir_ + QStringLiteral("/ca.crt"); }

QString LdapServer::OtherCaFile() const { return dir_ + QStringLiteral("/other-ca.crt"); }

QString LdapServer::Log() const {
  QFile log(dir_ + QStringLiteral("/slapd.log"));
  return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

// The script expects the verb, then the folder, then the rest: {"modify"} becomes "modify DIR".
// `arguments` must not be empty.
QString LdapServer::Script(const QStringList& arguments, const QByteArray& input) const {
  return Run(QStringList{QStringLiteral("bash"), kScript, arguments.front(), dir_} + arguments.mid(1), input);
}

// With "add", group "g" and uid "u" this sends an LDIF change of cn=g,ou=groups,dc=example,dc=org
// that adds uid=u,ou=people,dc=example,dc=org as a member.
void LdapServer::Modify(const QString& group, const QString& change, const QString& uid) {
  const QString ldif = QStringLiteral("dn: cn=%1,ou=groups,%2\nchangetype: modify\n%3: member\nmember: uid=%4,%5\n")
                           .arg(group, QLatin1String(kSuffix), change, uid, QLatin1String(kPeople));
  Script({QStringLiteral("modify")}, ldif.toUtf8());
}

void LdapServer::AddMember(const QString& group, const QString& uid) { Modify(group, QStringLiteral("add"), uid); }

void LdapServer::RemoveMember(const QString& group, const QString& uid) {
  Modify(group, QStringLiteral("delete"), uid);
}

void LdapServer::Stop() { Script({QStringLiteral("stop")}); }

void LdapServer::Start() { Script({QStringLiteral("start")}); }

}  // namespace gardix::test
