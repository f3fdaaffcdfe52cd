// Directory users at the login, against the test directory: the directory decides the
// password, the table keeps the level (or the groups give it) and the trail.
#include <gtest/gtest.h>

#include "accounts/AccountState.h"
#include "accounts/Accounts.h"
#include "accounts/Directory.h"
#include "accounts/Policy.h"
#include "accounts/Trail.h"
#include "component/ComponentTestSupport.h"
#include "support/LdapServer.h"

namespace gardix::test {
namespace {

using accounts::Event;
using platform::db::TTable;

// Directory users have an ordinary record whose password field holds a marker where a hash would
// be. Setup prepares four of them, and the tests log them in against a running LDAP server.
class LdapLoginTest : public UsersTableTest {
 protected:
  void SetUp() override {
    ldap_ = LdapServer::Get();
    // Skips only where the server may be missing; otherwise its absence fails the test.
    if (!ldap_ && LdapServer::MaySkip()) GTEST_SKIP() << LdapServer::Why().toStdString();
    ASSERT_NE(ldap_, nullptr) << LdapServer::Why().toStdString();
    UsersTableTest::SetUp();
    accounts::WritePolicy(Table(), accounts::Policy{});  // the account tables, for the trail
    accounts::DirectorySetup setup;
    setup.settings = {ldap_->Uri(), ldap_->CaFile(), QStringLiteral("uid=%u,ou=people,dc=example,dc=org"),
                      QString::fromLatin1(LdapServer::kSuffix), 5};
    // Group names and the level each one gives. Where a user is in both, the smaller number wins.
    setup.levels = {{"clerks", 4}, {"managers", 1}};
    SetDirectory(setup);
    accounts::Accounts users(Table());
    ASSERT_TRUE(users.Record().FindByName("alice"));  // the sample's, now the directory's
    Table().Edit();
    // Turns the sample's alice into a directory user: no real name, the marker in place of her
    // hash, and level 8. The groups give 4 or 1, so an 8 after a login would show that the stored
    // level was used.
    users.Record().Write({"alice", QString(), accounts::DirectoryPasswordField(), 0, 8});
    Table().Post();
    // Both have a record here, but the directory refuses "locked" by its policy and has no entry
    // for "nobody".
    for (const char* name : {"locked", "nobody"})
      users.Add({QString::fromLatin1(name), QString(), accounts::DirectoryPasswordField(), 0, 8});
    // Carol alone has a real name in the table, which lets the test see whether it or the
    // directory's is used.
    users.Add({QStringLiteral("carol"), QStringLiteral("Carol as stored"), accounts::DirectoryPasswordField(), 0, 8});
  }
  TTable& Table() {
    TGardixInternal::OpenTable(Gardix());
    return TGardixInternal::UsersTable(Gardix());
  }
  // Passing std::nullopt removes the setup.
  void SetDirectory(const std::optional<accounts::DirectorySetup>& setup) { accounts::WriteDirectory(Table(), setup); }
  // Needs a stored setup, as the optional is dereferenced unchecked. The case that removes the
  // setup comes last and does not call this.
  accounts::DirectorySetup Stored() { return *accounts::ReadDirectory(Table()); }

  // One refused attempt, then Cancel: the boxes it showed.
  QStringList Refused(const QString& user, const QString& password) {
    GuiDriver driver;
    QueueLogin(driver, user, password);
    driver.Answer(platform::ui::mrOk);
    driver.OnDialog([](QWidget* d) { GuiDriver::Click(d, "CancelBtn"); });
    EXPECT_FALSE(Gardix().Login());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    return driver.BoxTexts();
  }
  LdapServer* ldap_ = nullptr;
};

TEST_F(LdapLoginTest, ADirectoryUserLogsInWithTheDirectorysPasswordNameAndGroups) {
  // The directory's password is longer than the table's rules (1 to 10) would take.
  ASSERT_TRUE(LogIn(Gardix(), "alice", LdapServer::PasswordOf("alice")));
  const TUser alice = *Gardix().CurrentUser();
  EXPECT_FALSE(alice.RealName.isEmpty()) << "the record has none: the directory's";
  EXPECT_EQ(alice.AccessLevel, 4) << "clerks";
  EXPECT_EQ(ReadStoredUser(Dir(), "alice")->passwordHash, accounts::DirectoryPasswordField()) << "nothing stored";

  // Alice is now in clerks (4) and managers (1), so her next login gives 1.
  ldap_->AddMember("managers", "alice");
  ASSERT_TRUE(LogIn(Gardix(), "alice", LdapServer::PasswordOf("alice")));
  // The level was settled at the login, so the membership can be taken back before it is read.
  ldap_->RemoveMember("managers", "alice");
  EXPECT_EQ(Gardix().CurrentUser()->AccessLevel, 1) << "the smallest of clerks and managers, at the next login";

  ASSERT_TRUE(LogIn(Gardix(), "carol", LdapServer::PasswordOf("carol")));
  // A name in the record goes before the directory's, while the level comes from the groups
  // although the record says 8.
  EXPECT_EQ(Gardix().CurrentUser()->RealName, "Carol as stored");
  EXPECT_EQ(Gardix().CurrentUser()->AccessLevel, 1);

  GuiDriver driver;
  // Only a box is expected: the request is turned down before any dialog for the change opens.
  driver.Answer(platform::ui::mrOk);
  Gardix().ChangeUserPassword();
  EXPECT_EQ(driver.BoxTexts(), QStringList{"Your password is kept by the office's directory: change it there."});
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
}

TEST_F(LdapLoginTest, TheDirectoryDecidesThePasswordAndOtherwiseSaysWhyWithoutFallingBack) {
  const QString invalid = QStringLiteral("Invalid password");
  struct Case {
    const char* label;
    const char* user;
    QString password;
    std::function<void()> arrange;
    QString box;  // its start
    TLoginRefusal refusal;
    Event event;
  };
  // The order matters, since each arrangement stays in force for the cases after it. Alice is
  // disabled halfway, so later cases use carol. A locked user and a missing entry look just like a
  // wrong password. The empty password has its own case because an LDAP server may accept a bind
  // with a name and no password as an anonymous one.
  const Case cases[] = {
      {"a wrong password", "alice", "Secret-bob", {}, invalid, TLoginRefusal::WrongPassword, Event::LoginWrongPassword},
      {"an empty password", "alice", "", {}, invalid, TLoginRefusal::WrongPassword, Event::LoginWrongPassword},
      {"locked by the directory's policy", "locked", LdapServer::PasswordOf("locked"), {}, invalid,
       TLoginRefusal::WrongPassword, Event::LoginWrongPassword},
      {"no entry in the directory", "nobody", "Secret-nobody", {}, invalid, TLoginRefusal::WrongPassword, Event::LoginWrongPassword},
      {"disabled here", "alice", LdapServer::PasswordOf("alice"),
       [this] {
         ASSERT_TRUE(accounts::UsersRecord(Table()).FindByName("alice"));
         Table().Edit();
         // The marker has a disabled form too. The password given is right, so the refusal comes
         // from the table, not from the directory.
         accounts::UsersRecord(Table()).SetPasswordHash(accounts::DirectoryPasswordField(true));
         Table().Post();
       },
       "This account is disabled.", TLoginRefusal::Disabled, Event::LoginDisabled},
      {"an untrusted certificate", "carol", LdapServer::PasswordOf("carol"),
       [this] {
         accounts::DirectorySetup s = Stored();
         // Changes only the authority the certificate is checked against, so the server is running
         // and reachable but cannot be verified.
         s.settings.caFile = ldap_->OtherCaFile();
         SetDirectory(s);
       },
       "The directory " + ldap_->Uri() + " could not prove who it is", TLoginRefusal::DirectoryUnavailable, Event::LoginDirectoryFailed},
      {"the directory stopped", "carol", LdapServer::PasswordOf("carol"),
       [this] {
         accounts::DirectorySetup s = Stored();
         // Puts the right certificate authority back first, so that the stopped server is the only
         // cause left.
         s.settings.caFile = ldap_->CaFile();
         SetDirectory(s);
         ldap_->Stop();
       },
       "The directory " + ldap_->Uri() + " cannot be reached", TLoginRefusal::DirectoryUnavailable, Event::LoginDirectoryFailed},
      {"no directory set", "carol", LdapServer::PasswordOf("carol"),
       [this] {
         // Started again before the setup is removed, so the missing setup alone explains the
         // refusal, and the server is left running.
         ldap_->Start();
         SetDirectory(std::nullopt);
       },
       "This user signs in with the office's directory, but", TLoginRefusal::DirectoryUnavailable, Event::LoginDirectoryFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cases without an arrangement hold an empty function, and calling that would throw.
    if (c.arrange) c.arrange();
    const QStringList boxes = Refused(QString::fromLatin1(c.user), c.password);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(c.box)) << boxes[0].toStdString();
    EXPECT_EQ(Gardix().LastLoginRefusal(), c.refusal);
    EXPECT_EQ(Gardix().CurrentUser()->UserName, QString());
    accounts::TrailQuery q;
    q.subject = QString::fromLatin1(c.user);
    // The refusal is still the newest row although the login was cancelled afterwards, so
    // cancelling adds none for this user.
    EXPECT_EQ(accounts::ReadTrail(Table(), q).back().event, accounts::EventName(c.event));
  }
}

}  // namespace
}  // namespace gardix::test
