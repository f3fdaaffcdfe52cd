#pragma once
// Thin RAII layer over the SQLCipher C API: the file store's statements and connections.
#include <sqlite3.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/db/Errors.h"
#include "platform/db/store/Query.h"

namespace gardix::platform::db::sql {

// GARDIX_TEST_KDF_ITER, a setting for test runs only: 1 to 1000 PBKDF2 iterations instead
// of each format's own for every key this process derives; 0 when unset or out of range.
// A file opens only under the count it was made with, so a table made with the setting
// and one made without never open under the other (docs/formats.md, "4. Key derivation").
inline constexpr int kMaxTestKdfIterations = 1000;
int TestKdfIterations();

// How an encrypted file's pages are keyed: the engine's own settings (SQLCipher 4), or
// SQLCipher 3's, which tables made by earlier builds keep until they are upgraded
// (docs/formats.md).
enum class CipherFormat { Current, Version3 };

// Engine code for a SQLite result, from the point of view of a table operation.
DBIResult CodeFor(int sqliteResult);

class Statement final : public Query {
 public:
  Statement() = default;
  Statement(sqlite3* db, const QString& text);  // raises on a prepare error
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  void Bind(const QList<QVariant>& values) override;
  void BindBlob(int index, const QByteArray& bytes);
  void BindText(int index, const QString& text);
  bool Step() override;
  void Reset() override;

  qint64 Int64(int column) const override;
  QVariant Value(int column) const override;
  QString Text() const;

 private:
  [[noreturn]] void Raise(int rc) const;
  sqlite3_stmt* stmt_ = nullptr;
};

// How a write transaction takes the file's lock.
enum class Take { AllNow, AtFirstWrite };

class Connection final : public Link {
 public:
  Connection() = default;
  // Opens the file (flags as sqlite3_open_v2); a non-empty key is handed to
  // sqlite3_key with the settings of `format`. Registers the collations, the busy
  // timeout and extended codes; the connection is in defensive mode (a file cannot
  // ask for what a hostile one would need). Opening reads nothing yet: a wrong key
  // or format shows at the first read.
  Connection(const QString& path, int flags, const QByteArray& key, CipherFormat format = CipherFormat::Current);
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* Handle() const { return db_; }
  bool IsOpen() const { return db_ != nullptr; }
  void Exec(const QString& text);  // raises on failure
  // Runs a statement; on failure returns the SQLite result instead of raising.
  int TryExec(const QString& text);
  // The first column of the first row of a query (0 when there is none).
  qint64 Scalar(const QString& query);
  // A prepared statement kept for the connection's life, for repeated queries.
  Statement& Cached(const QString& text);
  Query& Prepared(const QString& text) override { return Cached(text); }
  int RunChange(Query& st) override;
  qint64 RunInsert(Query& st) override;
  void Close();

  // For Transaction. AtFirstWrite takes each database of the connection only once
  // written to: the ones it merely reads stay free for a writer on another connection.
  void Begin(Take take = Take::AllNow);
  void Commit();
  void Rollback() noexcept;

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// A write transaction (waiting for other writers), rolled back unless committed.
using WriteTransaction = Transaction<Connection>;

}  // namespace gardix::platform::db::sql
