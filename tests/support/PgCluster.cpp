/*
 * Runs one PostgreSQL server per test program in a temporary folder and hands out databases on it.
 * The first Get() picks the server binaries, then Start() copies a prepared data folder, shared
 * between programs, and starts a server on it. Server programs are launched through
 * AsServerUser(), so folders they write to must first pass through GiveToServerUser().
 * NewDatabase() and Query() talk to the server with libpq, opening a connection for each
 * statement. Failures are exceptions; Get() turns those of the start into null and a reason.
 * Stop() empties dir_, which makes a second call harmless.
 */
#include "PgCluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVersionNumber>
#include <stdexcept>

namespace gardix::test {

namespace {

const QString kPrefix = QStringLiteral("gardix-pg-");
const QString kOwnerFile = QStringLiteral("owner.pid");

std::unique_ptr<PgCluster>& Instance() {
  static std::unique_ptr<PgCluster> cluster;
  return cluster;
}

QString& Reason() {
  static QString why;
  return why;
}

// Remembers the attempt, not its success, so a missing or broken server costs one try per program.
bool tried = false;

// Picks the highest version that has both programs, or returns an empty string. Versions are
// compared as numbers: among 9.6, 14 and 16 it takes 16, where a text comparison would take 9.6. A
// folder name that is no number parses to a null version and is not chosen.
QString ServerBinDir() {
  QString best;
  QVersionNumber bestVersion;
  const QDir root(QStringLiteral("/usr/lib/postgresql"));
  for (const QString& v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString bin = root.filePath(v + QStringLiteral("/bin"));
    const QVersionNumber n = QVersionNumber::fromString(v);
    if (QFile::exists(bin + QStringLiteral("/pg_ctl")) && QFile::exists(bin + QStringLiteral("/initdb")) &&
        n > bestVersion) {
      best = bin;
      bestVersion = n;
    }
  }
  return best;
}

// The server refuses root: then its programs run as "postgres".
QStringList AsServerUser(const QString& program, const QStringList& args) {
  if (::geteuid() != 0) return QStringList{program} + args;
  // The "--" ends runuser's own options, so those of the program reach it: "pg_ctl -D x" becomes
  // "runuser -u postgres -- pg_ctl -D x".
  return QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                     program} +
         args;
}

// Returns the merged output on exit status 0 and throws otherwise, with the command and its output
// in the message.
QString Run(const QStringList& command, int timeoutMs = 120000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(command.front(), command.mid(1));
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    throw std::runtime_error(("timed out: " + command.join(QLatin1Char(' '))).toStdString());
  }
  const QString out = QString::fromLocal8Bit(p.readAll());
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error((command.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") + out).toStdString());
  return out;
}

// The first line of postmaster.pid is the server's process id. No file means nothing to kill, and
// the check for a positive number keeps kill() from addressing a process group. SIGKILL leaves the
// data unclean, so callers throw the data away afterwards.
void KillServerOf(const QString& dataDir) {
  QFile pidFile(dataDir + QStringLiteral("/postmaster.pid"));
  if (!pidFile.open(QIODevice::ReadOnly)) return;
  const pid_t pid = QString::fromLatin1(pidFile.readLine()).trimmed().toInt();
  if (pid > 0) ::kill(pid, SIGKILL);
}

// Folders of test programs that died without stopping their cluster.
void RemoveStrays() {
  const QDir tmp = QDir::temp();
  for (const QString& name : tmp.entryList({kPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString dir = tmp.filePath(name);
    QFile owner(dir + QLatin1Char('/') + kOwnerFile);
    if (!owner.open(QIODevice::ReadOnly)) continue;
    const pid_t pid = QString::fromLatin1(owner.readAll()).trimmed().toInt();
    owner.close();
    // Skips a folder unless its owner is surely gone: an unreadable id, a live process, or one
    // that may not be signalled (EPERM) all leave it alone.
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    // The server runs in the background and can outlive the test program that started it, so it is
    // killed before its files go.
    KillServerOf(dir + QStringLiteral("/data"));
    QDir(dir).removeRecursively();
  }
}

class ClusterEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { PgCluster::StopAll(); }
};

// Registers the tear-down before main() runs; GoogleTest deletes the object.
const bool kEnvironment = [] {
  ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);
  return true;
}();

}  // namespace

PgCluster* PgCluster::Get() {
  if (tried) return Instance().get();
  tried = true;
  std::unique_ptr<PgCluster> cluster(new PgCluster);
  // Set before Start(), because both Start() and Stop() build their commands from it.
  cluster->bin_ = ServerBinDir();
  if (cluster->bin_.isEmpty()) {
    Reason() = QStringLiteral("no PostgreSQL server binaries in /usr/lib/postgresql/*/bin (scripts/install-deps "
                              "installs them): the server-store tests are skipped");
    return nullptr;
  }
  try {
    cluster->Start();
  } catch (const std::exception& e) {
    Reason() = QStringLiteral("the test cluster did not start: ") + QString::fromUtf8(e.what());
    // Start() turns off the folder's automatic removal early, so a failed start is cleaned up
    // here.
    cluster->Stop();
    return nullptr;
  }
  Instance() = std::move(cluster);
  return Instance().get();
}

QString PgCluster::Why() { return Reason(); }

void PgCluster::StopAll() { Instance().reset(); }

PgCluster::~PgCluster() { Stop(); }

namespace {

// The server as the tests run it: on a Unix socket in `socketDir`, no TCP, no syncs.
void StartServer(const QString& bin, const QString& data, const QString& socketDir) {
  // The socket lies in the cluster's own folder, so programs running side by side don't compete
  // for a TCP port. The sync settings trade crash safety for speed, which suits data that is
  // deleted afterwards. The single quotes are for the shell through which pg_ctl starts the
  // server.
  const QString options = QStringLiteral(
                              "-c listen_addresses='' -c unix_socket_directories='%1' -c fsync=off "
                              "-c synchronous_commit=off -c full_page_writes=off -c max_connections=100")
                              .arg(socketDir);
  // "-w" returns only once the server accepts connections. Its limit of 60 seconds is below the
  // 120 of Run(), so pg_ctl can report a slow start itself.
  Run(AsServerUser(bin + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("-D"), data, QStringLiteral("-l"), socketDir + QStringLiteral("/server.log"),
                    QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), options,
                    QStringLiteral("start")}));
}

// A folder the server's user owns (as root the server runs as "postgres").
void GiveToServerUser(const QString& dir) {
  // QTemporaryDir makes a folder only its owner can enter; without the change of owner "postgres"
  // could not use one made by root.
  if (::geteuid() != 0) return;
  const passwd* pw = ::getpwnam("postgres");
  if (!pw) throw std::runtime_error("running as root, and there is no \"postgres\" user to run the server");
  if (::chown(QFile::encodeName(dir).constData(), pw->pw_uid, pw->pw_gid) != 0)
    throw std::runtime_error("cannot give the cluster folder to \"postgres\"");
}

// The two test roles must give their password; everyone else is trusted.
QString Hba() {
  // The server uses the first line that matches, so the two roles must come before the line for
  // everyone. "local" covers Unix socket connections, the only kind this server takes.
  return QStringLiteral("local all %1 scram-sha-256\nlocal all %2 scram-sha-256\nlocal all all trust\n")
      .arg(QLatin1String(PgCluster::kPasswordRole), QLatin1String(PgCluster::kReadOnlyRole));
}

QString RolesSql() {
  return QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'; CREATE ROLE %3 LOGIN PASSWORD '%4'")
      .arg(QLatin1String(PgCluster::kPasswordRole), QLatin1String(PgCluster::kPassword),
           QLatin1String(PgCluster::kReadOnlyRole), QLatin1String(PgCluster::kReadOnlyPassword));
}

// initdb is most of a cluster's start (a second or more, once per test program): one
// cluster with the test roles is made once per user, server version and recipe, and
// each program starts a copy of it. Made aside and renamed into place, so that a
// template is whole or not there; of two programs making one at once, the first wins.
QString TemplateDir(const QString& bin) {
  // The access rules and role statements are part of the name, so changing a role or a password
  // leads to a new template instead of reusing an outdated one.
  const QByteArray recipe = QCryptographicHash::hash((Hba() + RolesSql()).toUtf8(), QCryptographicHash::Sha1);
  // For user 1000 and /usr/lib/postgresql/16/bin the name is gardix-pgtemplate-1000-16- and eight
  // hex digits. It does not begin with kPrefix, so RemoveStrays() leaves templates alone.
  return QDir::temp().filePath(QStringLiteral("gardix-pgtemplate-%1-%2-%3")
                                   .arg(::geteuid())
                                   .arg(QFileInfo(bin).dir().dirName(), QString::fromLatin1(recipe.toHex().left(8))));
}

void MakeTemplate(const QString& bin) {
  // Made in the same parent folder as the final name, so the rename at the end stays within one
  // file system.
  QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("gardix-pgtemplate-XXXXXX")));
  if (!temp.isValid()) throw std::runtime_error("no temporary folder");
  GiveToServerUser(temp.path());
  const QString data = temp.path() + QStringLiteral("/data");
  Run(AsServerUser(bin + QStringLiteral("/initdb"),
                   {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
                    QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                    QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-N")}));
  // Written by the server's user, so that the file belongs to it, and before the start, when the
  // server reads it. The text travels as "$1", which spares quoting it for the shell; the second
  // "sh" only fills "$0".
  Run(AsServerUser(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\""),
                                         QStringLiteral("sh"), Hba(), data + QStringLiteral("/pg_hba.conf")}));
  StartServer(bin, data, temp.path());
  try {
    PGconn* conn = PQconnectdb(
        QStringLiteral("postgresql://postgres@/postgres?host=%1").arg(temp.path()).toUtf8().constData());
    // Both statements go in one call: if either fails, the result is an error. After a failed
    // connection there is no result, which also counts as not made.
    PGresult* res = PQexec(conn, RolesSql().toUtf8().constData());
    const bool made = PQresultStatus(res) == PGRES_COMMAND_OK;
    // Copied now, because PQfinish() frees the connection's message.
    const std::string why = PQerrorMessage(conn);
    PQclear(res);
    PQfinish(conn);
    if (!made) throw std::runtime_error("the test roles could not be made: " + why);
    // A clean stop: a copy starts without recovery.
    Run(AsServerUser(bin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-m"),
                                                       QStringLiteral("fast"), QStringLiteral("-w"),
                                                       QStringLiteral("stop")}));
  } catch (...) {
    // The server must not outlive its folder, which `temp` removes as the exception passes.
    KillServerOf(data);
    throw;
  }
  QFile::remove(temp.path() + QStringLiteral("/server.log"));
  // Renaming fails if another program's template is already there; then automatic removal stays on
  // and drops this one, and the caller copies the other.
  if (QDir().rename(temp.path(), TemplateDir(bin))) temp.setAutoRemove(false);
}

void CopyTemplate(const QString& bin, const QString& data) {
  const QString from = TemplateDir(bin) + QStringLiteral("/data");
  // PG_VERSION is a file initdb puts in each data folder; here it stands for a usable template.
  if (!QFile::exists(from + QStringLiteral("/PG_VERSION"))) MakeTemplate(bin);
  // "-a" keeps owner and permissions, which the server checks on its data folder. `data` must not
  // exist yet, or cp would put the copy inside it.
  Run(AsServerUser(QStringLiteral("cp"), {QStringLiteral("-a"), from, data}));
}

}  // namespace

void PgCluster::Start() {
  RemoveStrays();
  QTemporaryDir temp(QDir::temp().filePath(kPrefix + QStringLiteral("XXXXXX")));
  if (!temp.isValid()) throw std::runtime_error("no temporary folder");
  // From here the folder is Stop()'s to remove, even if a later step throws.
  temp.setAutoRemove(false);
  dir_ = temp.path();
  QFile owner(dir_ + QLatin1Char('/') + kOwnerFile);
  if (!owner.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the owner file");
  // In place before any server runs, so that a later program can tell whose folder this is if this
  // one dies.
  owner.write(QByteArray::number(QCoreApplication::applicationPid()));
  owner.close();
  GiveToServerUser(dir_);
  const QString data = dir_ + QStringLiteral("/data");
  try {
    CopyTemplate(bin_, data);
    StartServer(bin_, data, dir_);
  } catch (const std::exception&) {
    // A template that no longer starts (a cleaner of the temporary folder took part of
    // it) is made again, once.
    KillServerOf(data);
    // Clears the way for the second copy; with the template gone too, CopyTemplate() finds no
    // PG_VERSION and makes a new one. A second failure goes up to Get().
    QDir(data).removeRecursively();
    QDir(TemplateDir(bin_)).removeRecursively();
    CopyTemplate(bin_, data);
    StartServer(bin_, data, dir_);
  }
}

void PgCluster::Stop() {
  if (dir_.isEmpty()) return;
  const QString data = dir_ + QStringLiteral("/data");
  // Without this file no server is running, and only the folder is left to remove.
  if (QFile::exists(data + QStringLiteral("/postmaster.pid"))) {
    try {
      // "immediate" skips the orderly shutdown, whose result would be deleted anyway. If pg_ctl
      // fails or needs more than 30 seconds, the server is killed.
      Run(AsServerUser(bin_ + QStringLiteral("/pg_ctl"),
                       {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"),
                        QStringLiteral("-w"), QStringLiteral("stop")}),
          30000);
    } catch (const std::exception&) {
      KillServerOf(data);
    }
  }
  QDir(dir_).removeRecursively();
  dir_.clear();
}

// "fast" ends open sessions but shuts down cleanly, so the databases survive. pg_ctl reuses the
// options of the first start, so the socket stays in place and earlier URIs remain valid;
// connections held across the call are lost.
void PgCluster::Restart() {
  Run(AsServerUser(bin_ + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-l"),
                    dir_ + QStringLiteral("/server.log"), QStringLiteral("-m"), QStringLiteral("fast"),
                    QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("restart")}));
}

QString PgCluster::NewDatabase() {
  const QString name = QStringLiteral("test%1").arg(++databases_);
  const QString uri = QStringLiteral("postgresql://postgres@/%1?host=%2").arg(name, dir_);
  Exec(QStringLiteral("postgresql://postgres@/postgres?host=%1").arg(dir_),
       QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, QLatin1String(kPasswordRole)));
  return uri;
}

QString PgCluster::UriAs(const QString& uri, const QString& role) const {
  QString out = uri;
  return out.replace(QStringLiteral("postgresql://postgres@"), QStringLiteral("postgresql://%1@").arg(role));
}

void PgCluster::Exec(const QString& uri, const QString& sql) const { Query(uri, sql); }

// Returns the first column of the first row, or an empty string for no rows, for an SQL NULL and
// for statements without a result set.
QString PgCluster::Query(const QString& uri, const QString& sql) const {
  PGconn* conn = PQconnectdb(uri.toUtf8().constData());
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string why = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("cannot connect to the test cluster: " + why);
  }
  PGresult* res = PQexec(conn, sql.toUtf8().constData());
  const ExecStatusType st = PQresultStatus(res);
  // Message and value are copied before PQclear() frees them, and the throw comes after the
  // cleanup, so a failed statement leaves no connection open.
  const std::string why = PQresultErrorMessage(res);
  const QString value = st == PGRES_TUPLES_OK && PQntuples(res) > 0 ? QString::fromUtf8(PQgetvalue(res, 0, 0)) : QString();
  PQclear(res);
  PQfinish(conn);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(sql.toStdString() + ": " + why);
  return value;
}

}  // namespace gardix::test
