#pragma once
// What the data-access code needs of a prepared statement and of a connection,
// whichever store is behind them, and the helpers every store's SQL shares.
#include <QList>
#include <QString>
#include <QVariant>

#include "platform/db/Errors.h"

namespace gardix::platform::db::sql {

// How long a connection waits for another program's lock before reporting it:
// a few seconds, or GARDIX_BUSY_TIMEOUT_MS milliseconds where that is set.
inline constexpr int kDefaultBusyTimeoutMs = 5000;
int BusyTimeoutMs();

// Raises EDBEngineError with the code and the detail (what failed, and where).
[[noreturn]] void Fail(DBIResult code, const QString& detail);

// "name" with inner quotes doubled, for identifiers in SQL text.
QString Quote(const QString& identifier);

class Query {
 public:
  virtual ~Query() = default;
  // Resets the statement and binds the values from parameter 1 on.
  virtual void Bind(const QList<QVariant>& values) = 0;
  // true while a row is there; raises EDBEngineError on failure.
  virtual bool Step() = 0;
  virtual void Reset() = 0;
  virtual qint64 Int64(int column) const = 0;
  virtual QVariant Value(int column) const = 0;  // NULL, integer, text
};

class Link {
 public:
  virtual ~Link() = default;
  // A prepared statement kept for the connection's life ("?" marks the parameters).
  virtual Query& Prepared(const QString& text) = 0;
  // Runs a bound write and returns the number of records it changed.
  virtual int RunChange(Query& st) = 0;
  // Runs a bound insert and returns the row id of the new record.
  virtual qint64 RunInsert(Query& st) = 0;
};

// BEGIN ... COMMIT on a store's connection, rolled back unless committed. The
// connection says how: Begin(mode...), Commit() (after a failed commit the
// transaction is rolled back here), Rollback() (never throws).
template <typename Connection>
class Transaction {
 public:
  template <typename... Mode>
  explicit Transaction(Connection& conn, Mode... mode) : conn_(conn) {
    conn_.Begin(mode...);
  }
  ~Transaction() {
    if (open_) conn_.Rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    conn_.Commit();
    open_ = false;
  }

 private:
  Connection& conn_;
  bool open_ = true;
};

}  // namespace gardix::platform::db::sql
