// The connection's prepared statements.
#include "platform/db/file/Sql.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/TableKey.h"
#include "support/ScopedSetting.h"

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

// ---- the test key derivation (GARDIX_TEST_KDF_ITER) ----

const QByteArray kKey("table key");
const QByteArray kUnset;  // the real key derivation

struct KdfSetting : test::ScopedSetting {
  explicit KdfSetting(const QByteArray& value) : ScopedSetting("GARDIX_TEST_KDF_ITER", value) {}
};

bool Opens(const QString& path, const QByteArray& setting, const QByteArray& key = kKey,
           CipherFormat format = CipherFormat::Current) {
  const KdfSetting kdf(setting);
  Connection conn(path, SQLITE_OPEN_READONLY, key, format);
  return conn.TryExec(QStringLiteral("SELECT count(*) FROM sqlite_master")) == SQLITE_OK;
}

// The setting can never open, and so never rekey or rebuild, a table made without it,
// nor can a program without it open a table made with it. Values out of its range
// are no setting at all.
TEST(TestKeyDerivation, ATableOpensOnlyUnderTheSettingItWasMadeWith) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* made;  // nullptr: unset
    const char* opened;
    bool opens;
  };
  const Case cases[] = {
      {nullptr, nullptr, true}, {"64", "64", true},      {nullptr, "64", false},    {"64", nullptr, false},
      {"64", "32", false},      {"1000", nullptr, false}, {"1001", nullptr, true},   {"0", nullptr, true},
      {"-5", nullptr, true},    {"many", nullptr, true},  {nullptr, "1001", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.made ? c.made : "unset") + " -> " + (c.opened ? c.opened : "unset"));
    const QString path = dir.filePath(QStringLiteral("t%1.db").arg(++n));
    {
      const KdfSetting kdf(c.made ? QByteArray(c.made) : kUnset);
      Connection conn(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kKey);
      conn.Exec(QStringLiteral("CREATE TABLE t (x)"));
    }
    EXPECT_EQ(Opens(path, c.opened ? QByteArray(c.opened) : kUnset), c.opens);
  }
}

// A rebuild writes its new file through a keyed ATTACH, which takes the engine's
// process-wide default: that follows the setting, and goes back when it is unset.
TEST(TestKeyDerivation, FilesAttachedWithAKeyFollowTheSetting) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const QByteArray& setting : {QByteArray("64"), kUnset}) {
    SCOPED_TRACE(setting.isNull() ? "unset" : setting.constData());
    const QString path = dir.filePath(setting.isNull() ? QStringLiteral("real.db") : QStringLiteral("test.db"));
    {
      const KdfSetting kdf(setting);
      Connection conn(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, {});
      Statement attach(conn.Handle(), QStringLiteral("ATTACH DATABASE ? AS made KEY ?"));
      attach.BindText(1, path);
      attach.BindBlob(2, kKey);
      attach.Step();
      conn.Exec(QStringLiteral("CREATE TABLE made.t (x)"));
    }
    EXPECT_TRUE(Opens(path, setting));
    EXPECT_FALSE(Opens(path, setting.isNull() ? QByteArray("64") : kUnset));
  }
}

// A table of the older format, made outside the tests, is refused under the setting:
// else an upgrade there would rewrite it with the test's count.
TEST(TestKeyDerivation, AnOlderFormatTableDoesNotOpenUnderTheSetting) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("USERS.DB"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(GARDIX_TEST_DATA_DIR "/sqlcipher3/USERS.DB"), path));
  const QByteArray key = QByteArray::fromStdString(TableKey("tabela-v3"));
  EXPECT_TRUE(Opens(path, kUnset, key, CipherFormat::Version3));
  EXPECT_FALSE(Opens(path, "64", key, CipherFormat::Version3));
}

}  // namespace
}  // namespace gardix::platform::db::sql
