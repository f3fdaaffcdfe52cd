#pragma once
// Thin RAII layer over libpq, the server store's counterpart of Sql.h: a connection
// and prepared statements that the data-access code uses through sql::Link/Query.
#include <libpq-fe.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/Errors.h"
#include "platform/db/Sql.h"

namespace gardix::platform::db::pg {

// Engine code for a server error (its SQLSTATE).
DBIResult CodeFor(const char* sqlState);

class Statement final : public sql::Query {
 public:
  // A one-shot statement is sent with its values each time, never prepared.
  Statement(PGconn* conn, QString text, bool oneShot = false);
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
  void Prepare(const std::vector<Oid>& types);

  PGconn* conn_;
  QString text_;  // with $n for each "?"
  int params_ = 0;
  bool oneShot_ = false;
  std::string name_;
  std::vector<Oid> preparedTypes_;
  bool prepared_ = false;
  std::vector<Oid> types_;
  std::vector<QByteArray> values_;
  std::vector<bool> nulls_;
  PGresult* result_ = nullptr;
  int row_ = -1;
};

class Connection final : public sql::Link {
 public:
  // Connects with libpq's conninfo keywords; raises the engine error of a failure
  // (server unreachable, wrong or missing password, ...).
  explicit Connection(const std::vector<std::pair<std::string, std::string>>& params);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Exec(const QString& text);  // raises on failure
  // The first column of the first row (null when there is none), with bound values.
  QVariant Scalar(const QString& query, const QList<QVariant>& params = {});
  // A text as an SQL literal, for the statements that take no parameters (COMMENT).
  QString Literal(const QString& text) const;

  sql::Query& Prepared(const QString& text) override;
  int RunChange(sql::Query& st) override;
  qint64 RunInsert(sql::Query& st) override;

 private:
  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// BEGIN ... COMMIT, rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& conn_;
  bool open_ = false;
};

}  // namespace gardix::platform::db::pg
