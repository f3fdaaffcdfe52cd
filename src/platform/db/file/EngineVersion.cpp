/*
 * Builds the version text by asking the linked library itself, so it reports what is really
 * running. A probe that fails at any step yields an empty string, which merely drops the SQLCipher
 * part.
 */
#include "platform/db/file/EngineVersion.h"

#include <sqlite3.h>

#include <memory>

namespace gardix::platform::db {

namespace {

// PRAGMA cipher_version on a private in-memory database: empty without SQLCipher.
QString CipherVersion() {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle to release; closing null does nothing.
    sqlite3_close(raw);
    return {};
  }
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  sqlite3_stmt* raw_st = nullptr;
  if (sqlite3_prepare_v2(db.get(), "PRAGMA cipher_version", -1, &raw_st, nullptr) != SQLITE_OK) return {};
  // Declared after db, so it is finalized first; sqlite3_close refuses to close a connection with
  // a live statement.
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw_st, sqlite3_finalize);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return {};
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  return text ? QString::fromUtf8(text) : QString();
}

}  // namespace

QString EngineVersion() {
  QString version = QStringLiteral("SQLite %1").arg(QString::fromUtf8(sqlite3_libversion()));
  if (const QString cipher = CipherVersion(); !cipher.isEmpty()) version += QStringLiteral(", SQLCipher ") + cipher;
  return version;
}

}  // namespace gardix::platform::db
