// The audit trail's chain of codes: a row changed or removed by anyone without the key
// shows, a prune leaves a checkpoint the check starts from, a new table password
// carries the chain over.
#include "accounts/Trail.h"

#include <gtest/gtest.h>

#include "accounts/AccountTables.h"
#include "accounts/AccountsTestSupport.h"
#include "platform/db/store/Beside.h"

namespace gardix::test {
namespace {

using accounts::Event;

// Appends rows to the trail of a users table, alters them with plain SQL and looks at which row
// VerifyTrail reports. AppendRows moves now_ on by one second before each row, so a prune can cut
// between two rows. Tamper writes past the Trail object, so the codes stored with the rows stay as
// they were. SetUp writes a policy before any row is appended.
class TrailTest : public UsersTableTest {
 protected:
  void SetUp() override {
    UsersTableTest::SetUp();
    table_.Open();
    accounts::WritePolicy(table_, accounts::Policy{});
  }
  void AppendRows(int n) {
    for (int i = 0; i < n; ++i) {
      now_ += 1000;
      // A failed assertion here ends only AppendRows; the calling test runs on with fewer rows.
      ASSERT_TRUE(trail_.Append(table_, Event::LoginAccepted, QStringLiteral("alice"), QStringLiteral("alice")));
    }
  }
  // What someone with the file but without the key can do.
  void Tamper(const QString& statement) {
    table_.WriteBeside([&](platform::db::store::Beside& beside) {
      accounts::tables::Run(beside, statement.arg(beside.Name(accounts::tables::kTrail)));
    });
  }
  qint64 now_ = 1'800'000'000'000;
  QByteArray key_ = QByteArray("the table key");
  // Declared after key_, because members are initialised in this order and the key is passed to
  // the constructor.
  accounts::Trail trail_{key_, [this] { return now_; }};
};

TEST_F(TrailTest, AChangedOrRemovedRowBreaksTheChainThere) {
  struct Case {
    const char* what;
    QString tamper;  // on the trail's table, %1
    // The id of the first row whose code does not fit; empty when the whole chain holds.
    std::optional<qint64> broken;
  };
  // A changed row is reported itself. A removed row cannot be, so the next one is: without row 3,
  // row 4 no longer follows row 2. Without rows 1 and 2, row 3 comes first with no checkpoint to
  // vouch for it.
  const Case cases[] = {
      {"untouched", {}, std::nullopt},
      {"a detail changed", QStringLiteral("UPDATE %1 SET detail = 'nothing' WHERE id = 3"), 3},
      {"a user renamed", QStringLiteral("UPDATE %1 SET subject = 'bob' WHERE id = 2"), 2},
      {"a row from the middle removed", QStringLiteral("DELETE FROM %1 WHERE id = 3"), 4},
      {"the oldest rows removed", QStringLiteral("DELETE FROM %1 WHERE id <= 2"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty trail, and the expected ids rely on numbering beginning at 1
    // again.
    Tamper(QStringLiteral("DELETE FROM %1"));
    AppendRows(5);
    if (!c.tamper.isEmpty()) Tamper(c.tamper);
    const accounts::Verification v = accounts::VerifyTrail(table_, key_);
    EXPECT_EQ(v.broken, c.broken);
    if (!c.broken) {
      EXPECT_NE(accounts::VerifyTrail(table_, QByteArray("another key")).broken, std::nullopt)
          << "another key never verifies";
    }
  }
}

TEST_F(TrailTest, APruneLeavesACheckpointAndARekeyKeepsTheChain) {
  AppendRows(4);
  // The time of row 4 itself. The prune removes only what is strictly older, so row 4 stays.
  const qint64 cut = now_;  // rows 1 to 3 are older
  AppendRows(2);
  EXPECT_EQ(accounts::PruneTrail(table_, key_, cut, QStringLiteral("admin"), [this] { return now_; }), 3);
  const std::vector<accounts::TrailRow> rows = accounts::ReadTrail(table_, {});
  // Rows 4, 5 and 6, and the checkpoint row the prune added.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.front().id, 4);
  EXPECT_EQ(rows.back().event, accounts::EventName(Event::TrailPruned));
  EXPECT_TRUE(rows.back().detail.startsWith(QStringLiteral("removed=3 "))) << rows.back().detail.toStdString();
  EXPECT_EQ(accounts::VerifyTrail(table_, key_).broken, std::nullopt);
  EXPECT_EQ(accounts::VerifyTrail(table_, key_).rows, 4);

  const QByteArray next("the new table key");
  // Only the new key is passed; afterwards the rows verify under it and no longer under the old
  // one.
  accounts::RekeyTrail(table_, next);
  EXPECT_EQ(accounts::VerifyTrail(table_, next).broken, std::nullopt);
  EXPECT_NE(accounts::VerifyTrail(table_, key_).broken, std::nullopt);
}

TEST(TrailNamesTest, AnUnknownNameKeepsOnlyItsStartAndLength) {
  EXPECT_EQ(accounts::MaskedName(QStringLiteral("s3cretpassword")), QStringLiteral("s3… (14)"));
  EXPECT_EQ(accounts::MaskedName(QStringLiteral("x")), QStringLiteral("x… (1)"));
  // Every event must come back from its own name; two events sharing a name would fail here.
  for (int i = 0; i < accounts::kEventCount; ++i)
    EXPECT_EQ(accounts::EventOf(accounts::EventName(static_cast<Event>(i))), static_cast<Event>(i));
}

}  // namespace
}  // namespace gardix::test
