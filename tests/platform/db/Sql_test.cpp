// The connection's prepared statements.
#include "platform/db/Sql.h"

#include <gtest/gtest.h>

namespace gardix::platform::db::sql {
namespace {

// A statement kept for the connection is bound again and again with other values
// (a page's LIMIT and OFFSET among them); each run must reuse its plan.
TEST(Connection, AKeptStatementIsNotPreparedAgainForOtherBoundValues) {
  Connection conn(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, QByteArray());
  conn.Exec(QStringLiteral("CREATE TABLE t (x INTEGER); CREATE INDEX t_x ON t (x)"));
  for (int i = 0; i < 20; ++i) conn.Exec(QStringLiteral("INSERT INTO t VALUES (%1)").arg(i));
  Statement& page = conn.Cached(QStringLiteral("SELECT x FROM t INDEXED BY t_x WHERE x >= ? ORDER BY x LIMIT ? OFFSET ?"));
  for (int limit = 1; limit <= 5; ++limit) {
    page.Bind({limit, limit, limit - 1});
    int rows = 0;
    while (page.Step()) ++rows;
    EXPECT_EQ(rows, limit);
  }
  sqlite3_stmt* st = sqlite3_next_stmt(conn.Handle(), nullptr);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0), 0);
}

}  // namespace
}  // namespace gardix::platform::db::sql
