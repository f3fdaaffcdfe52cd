#pragma once
// Thin RAII layer over libpq, the server store's counterpart of file/Sql.h: a connection
// and prepared statements that the data-access code uses through sql::Link/Query.
#include <libpq-fe.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/Errors.h"
#include "platform/db/store/Query.h"

namespace gardix::platform::db::pg {

// Engine code for a server error (its SQLSTATE).
DBIResult CodeFor(const char* sqlState);

// The SQLSTATE in a verbose libpq message ("FATAL:  28P01: ..."), or empty.
QString SqlStateIn(const QString& message);

class Connection;

// A statement of one connection. Prepared under a name from the connection's counter,
// and deallocated when it goes; prepared again after the connection was re-made.
class Statement final : public sql::Query {
 public:
  // A one-shot statement is sent with its values each time, never prepared.
  Statement(Connection& conn, QString text, bool oneShot = false);
  ~Statement() override;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(const QList<QVariant>& values) override;
  bool Step() override;
  void Reset() override;
  qint64 Int64(int column) const override;
  QVariant Value(int column) const override;
  // Runs the bound statement at once; the rows it changed.
  int Run();

 private:
  void Execute();
  PGresult* Send();
  void Prepare(const std::vector<Oid>& types);
  void Deallocate();

  Connection& conn_;
  QString text_;  // with $n for each "?"
  int params_ = 0;
  bool oneShot_ = false;
  std::string name_;
  std::vector<Oid> preparedTypes_;
  bool prepared_ = false;
  quint64 preparedSession_ = 0;  // the connection's session it was prepared in
  std::vector<Oid> types_;
  std::vector<QByteArray> values_;
  std::vector<bool> nulls_;
  PGresult* result_ = nullptr;
  int row_ = -1;
};

class Connection final : public sql::Link {
 public:
  // Connects with libpq's conninfo keywords; raises the engine error of a failure
  // (server unreachable, wrong or missing password, ...) with the server's SQLSTATE.
  explicit Connection(const std::vector<std::pair<std::string, std::string>>& params);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Exec(const QString& text);  // raises on failure
  // Runs a session setting now and again on every new connection.
  void SetForSession(const QString& text);
  // The first column of the first row (null when there is none), with bound values.
  QVariant Scalar(const QString& query, const QList<QVariant>& params = {});
  // A text as an SQL literal, for the statements that take no parameters (COMMENT).
  QString Literal(const QString& text);

  sql::Query& Prepared(const QString& text) override;
  int RunChange(sql::Query& st) override;
  qint64 RunInsert(sql::Query& st) override;

  // The connection to send on. One that the server or the network dropped is made
  // anew here, outside a transaction: the next operation after a drop works again.
  // Inside a transaction the loss is an error: its work is gone with the old session.
  PGconn* Live();
  PGconn* Handle() const { return conn_; }  // as it is, for reading its state
  // Runs `send` (which returns libpq's result); outside a transaction a connection
  // found dropped by it is made anew and `send` runs once more. Every write runs in
  // a Transaction, so what runs outside one is a read, BEGIN or a setting.
  PGresult* Run(const std::function<PGresult*()>& send);
  // Counts the sessions: prepared statements live only in the one they were made in.
  quint64 SessionNumber() const { return session_; }
  std::string NextStatementName() { return "gardix_" + std::to_string(++statements_); }
  bool Closing() const { return closing_; }
  // For Transaction: inside one, a lost connection is an error, never made anew.
  void Begin();
  void Commit();
  void Rollback() noexcept;

 private:
  void Reconnect();

  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
  std::vector<QString> sessionSettings_;
  quint64 session_ = 1;
  quint64 statements_ = 0;
  bool inTransaction_ = false;
  bool closing_ = false;
};

using Transaction = sql::Transaction<Connection>;

}  // namespace gardix::platform::db::pg
