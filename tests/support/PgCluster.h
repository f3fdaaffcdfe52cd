#pragma once
// A throwaway PostgreSQL cluster for the server-store tests: a copy of a cluster that
// initdb made once (kept in the temporary folder, see PgCluster.cpp) in a temporary
// folder, the server on a Unix socket in it (no TCP), started on first use and stopped
// when the test program ends (a GoogleTest environment, and RAII when it exits early).
// As root the server runs as the "postgres" system user, since it refuses root.
// Clusters whose test program died are stopped and removed by the next start.
#include <QString>
#include <memory>

namespace gardix::test {

class PgCluster {
 public:
  // Role with a password (scram), for the tests that need one; "postgres" trusts.
  static constexpr const char* kPasswordRole = "gardix_clerk";
  static constexpr const char* kPassword = "Segredo1";
  static constexpr const char* kReadOnlyRole = "gardix_reader";
  static constexpr const char* kReadOnlyPassword = "Leitor22";

  // The program's cluster, started on first call; null when no server binary is
  // installed (Why() says so) or it could not start (a test failure names the cause).
  static PgCluster* Get();
  static QString Why();
  static void StopAll();  // the environment's tear-down

  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // A new empty database of its own for one test, owned by the password role; its URI
  // (user "postgres", trusted).
  QString NewDatabase();
  // The same database as another role (no password in the URI).
  QString UriAs(const QString& uri, const QString& role) const;
  // Runs SQL as the superuser in the database named by `uri`; raises std::runtime_error.
  void Exec(const QString& uri, const QString& sql) const;
  // The first column of the first row of a query, as text ("" for none or null).
  QString Query(const QString& uri, const QString& sql) const;
  QString SocketDir() const { return dir_; }
  // Stops the server (ending every session) and starts it again.
  void Restart();

 private:
  PgCluster() = default;
  void Start();
  void Stop();
  QString dir_;
  QString bin_;
  int databases_ = 0;
};

}  // namespace gardix::test
