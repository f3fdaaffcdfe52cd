/*
 * Drives the login prompt with scripted user input and checks what comes of it: the result, the
 * message boxes, the current user and the rows left in the tables. A test queues steps and box
 * answers on a GuiDriver, then calls Login, which works through them in order and returns when the
 * attempts are over; the driver's records are read after that. The queue therefore has to be
 * complete before the call. The component in gardix_ keeps its current user between logins, so
 * tests that run several independent cases build a new one for each.
 */
#include "component/login.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <cstdlib>
#include <functional>

#include "accounts/Accounts.h"
#include "accounts/Lockout.h"
#include "accounts/Trail.h"
#include "accounts/UsersRecord.h"
#include "common/PasswordHash.h"
#include "component/gardixinternal.h"
#include "component/ComponentTestSupport.h"
#include "gardix/gardix.h"
#include "platform/db/Errors.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"

using namespace gardix;
using namespace gardix::test;
using platform::ui::mrOk;
using platform::ui::mtWarning;

namespace {

const QString kInvalidPassword = QStringLiteral("Invalid password");
const QString kInvalidUserName = QStringLiteral("Invalid user name");

using Step = std::function<void(QWidget*)>;

// Captures by value, since the step runs later, inside Login, when the arguments may be gone. It
// retypes both fields because a second prompt still holds what was entered at the first.
Step Enter(const QString& userName, const QString& password) {
  return [=](QWidget* dialog) {
    GuiDriver::Retype(dialog, "Usuario", userName);
    GuiDriver::Retype(dialog, "Senha", password);
    GuiDriver::Click(dialog, "OKBtn");
  };
}
Step Cancel() {
  return [](QWidget* dialog) { GuiDriver::Click(dialog, "CancelBtn"); };
}

// The ampersands mark the shortcut letters and are part of the text that is compared.
void ExpectEnglishCaptions(QWidget* dialog) {
  EXPECT_EQ(dialog->windowTitle(), "Access to the system");
  EXPECT_EQ(ControlText(dialog, "lblUserName"), "Enter your user &name:");
  EXPECT_EQ(ControlText(dialog, "lblPassword"), "Enter your &password");
  EXPECT_EQ(ControlText(dialog, "OKBtn"), "Ok");
  EXPECT_EQ(ControlText(dialog, "CancelBtn"), "Cancel");
}

// The password is a separate argument because the current user holds it as typed, while the stored
// row has a hash.
void ExpectUser(const TUser& user, const QString& name, const QString& password, const StoredUser& stored) {
  EXPECT_EQ(user.UserName, name);
  EXPECT_EQ(user.Password, password);
  EXPECT_EQ(user.RealName, stored.realName);
  EXPECT_EQ(user.UserId, stored.userId);
  EXPECT_EQ(user.AccessLevel, stored.access);
}

class LoginTest : public UsersTableTest {
 protected:
  // Runs Login with one queued step per prompt and a confirmed box per message.
  bool RunLogin(GuiDriver& driver, const std::vector<Step>& prompts, int boxes) {
    for (std::size_t i = 0; i < prompts.size(); ++i) {
      driver.OnDialog(prompts[i]);
      // Boxes belong to the first prompts: three prompts with two boxes queue prompt, OK, prompt,
      // OK, prompt. Rejected attempts must therefore come before the accepted or cancelled one.
      if (static_cast<int>(i) < boxes) driver.Answer(mrOk);
    }
    const bool accepted = Gardix().Login();
    // Fails when Login ended earlier than the script expected, leaving steps in the queue.
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    return accepted;
  }
};

}  // namespace

TEST_F(LoginTest, AttemptsEndOnSuccessCancelOrTheThirdRejection) {
  struct Case {
    const char* label;
    std::vector<Step> prompts;
    QStringList messages;
    bool accepted;
  };
  // A row with fewer than three rejections needs a Cancel or a right password at its end, since
  // Login would prompt again. The row with three rejections has neither: the third one ends the
  // login by itself.
  const Case cases[] = {
      {"cancel at the first prompt", {Cancel()}, {}, false},
      {"two wrong passwords, then the right one",
       {Enter("alice", "wrong"), Enter("alice", "Secret"), Enter("alice", "Secret1")},
       {kInvalidPassword, kInvalidPassword},
       true},
      {"three rejections and no fourth prompt",
       {Enter("alice", "x"), Enter("nobody", "x"), Enter("bob", "x")},
       {kInvalidPassword, kInvalidUserName, kInvalidPassword},
       false},
      {"password in another letter case", {Enter("alice", "secret1"), Cancel()}, {kInvalidPassword}, false},
      {"user name in another letter case", {Enter("Alice", "Secret1"), Cancel()}, {kInvalidUserName}, false},
      {"unknown name with another user's password",
       {Enter("carol", "Secret1"), Cancel()},
       {kInvalidUserName},
       false},
      {"the master record", {Enter("master", kMasterPassword)}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new component starts with no current user. Without it, alice from the accepted second row
    // would still be there in the third and fail the check for an empty name.
    gardix_ = MakeGardix(Dir());
    GuiDriver driver;
    // Each expected message is one box to confirm, so the length of the list also gives the number
    // of answers.
    EXPECT_EQ(RunLogin(driver, c.prompts, static_cast<int>(c.messages.size())), c.accepted);
    EXPECT_EQ(driver.BoxTexts(), c.messages);
    for (const BoxRecord& box : driver.Boxes()) {
      EXPECT_EQ(box.type, mtWarning);
      EXPECT_EQ(box.buttons.size(), 1);
    }
    if (!c.accepted) {
      EXPECT_TRUE(Gardix().CurrentUser()->UserName.isEmpty());
    }
  }
}

TEST_F(LoginTest, SuccessFillsTheCurrentUserAndAFailedLoginKeepsIt) {
  GuiDriver driver;
  ASSERT_TRUE(RunLogin(driver, {Enter("alice", "Secret1")}, 0));
  const TUser& user = *Gardix().CurrentUser();
  ExpectUser(user, "alice", "Secret1", Stored("alice"));
  EXPECT_EQ(user.AccessLevel, 5);

  GuiDriver again;
  // Three rejections use up the attempts, so no Cancel is needed to get Login to return.
  EXPECT_FALSE(RunLogin(again, {Enter("bob", "x"), Enter("bob", "y"), Enter("bob", "z")}, 3));
  ExpectUser(*Gardix().CurrentUser(), "alice", "Secret1", Stored("alice"));
}

TEST_F(LoginTest, AccessLevelOkComparesWithTheCurrentUsersLevel) {
  // A lower number means more access: a check passes when the user's own level is not above the
  // level asked for. Alice, at 5, passes 5 and 9 but fails 4; with nobody logged in, 10 passes and
  // 9 fails.
  struct Check {
    int level;
    bool before;  // nobody logged in: level 10
    bool alice;   // level 5
  };
  const Check checks[] = {{-1, false, false}, {4, false, false}, {5, false, true},
                          {9, false, true},   {10, true, true},  {11, true, true}};
  for (const Check& c : checks) EXPECT_EQ(Gardix().AccessLevelOK(c.level), c.before) << c.level;
  ASSERT_TRUE(LogIn(Gardix(), "alice", "Secret1"));
  for (const Check& c : checks) EXPECT_EQ(Gardix().AccessLevelOK(c.level), c.alice) << c.level;
  ASSERT_TRUE(LogIn(Gardix(), "master", kMasterPassword));
  // Alice failed this level above, so it tells the master record from an ordinary user.
  EXPECT_TRUE(Gardix().AccessLevelOK(-1));
}

TEST_F(LoginTest, KeysAndButtonsThatSubmitOrCancelThePrompt) {
  // Leaves the focus in the password field, so the cases that use it differ in their last action
  // alone.
  const auto typeBoth = [](QWidget* dialog) {
    GuiDriver::Type(dialog, "Usuario", "bob");
    GuiDriver::Type(dialog, "Senha", "Bob2");
  };
  struct Case {
    const char* label;
    Step step;
    bool accepted;
  };
  // Moving the focus onto OK with Tab already submits, without a press on the button. Escape and
  // closing the window discard a name and password that would have been accepted.
  const Case cases[] = {
      {"Enter in the password field",
       [&](QWidget* d) { typeBoth(d); GuiDriver::Key(d, Qt::Key_Return); }, true},
      {"Enter from the user name walks to the password, Enter again submits",
       [&](QWidget* d) {
         // The first Enter arrives while the password is still empty; it has to move the focus and
         // leave the dialog open. The password then goes to whatever widget has the focus, which
         // proves that the move was real, and Return submits with Shift held as well.
         GuiDriver::Type(d, "Usuario", "bob");
         GuiDriver::Key(d, Qt::Key_Enter);
         EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(d, "Senha"));
         EXPECT_TRUE(d->isVisible());
         QTest::keyClicks(GuiDriver::Focused(), "Bob2");
         GuiDriver::Key(d, Qt::Key_Return, Qt::ShiftModifier);
       },
       true},
      {"Tab onto the OK button", [&](QWidget* d) { typeBoth(d); GuiDriver::Key(d, Qt::Key_Tab); }, true},
      {"Escape", [&](QWidget* d) { typeBoth(d); GuiDriver::Key(d, Qt::Key_Escape); }, false},
      {"closing the window", [&](QWidget* d) { typeBoth(d); d->close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    gardix_ = MakeGardix(Dir());
    GuiDriver driver;
    // No answer is queued, because neither submitting the right password nor cancelling should
    // bring up a message.
    EXPECT_EQ(RunLogin(driver, {c.step}, 0), c.accepted);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(Gardix().CurrentUser()->UserName, c.accepted ? "bob" : "");
  }
}

TEST_F(LoginTest, EveryActivationSetsTheCaptionsAndSelectsTheUserName) {
  GuiDriver driver;
  driver.OnDialog([](QWidget* dialog) {
    ExpectEnglishCaptions(dialog);
    EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(dialog, "Usuario"));
    // Spoils a caption on purpose: the second prompt can show the English text again only if
    // activation sets it anew.
    qobject_cast<QLabel*>(GuiDriver::Find(dialog, "lblUserName"))->setText("changed meanwhile");
    // Builds the step and runs it at once, inside this one.
    Enter("alice", "wrong")(dialog);
  });
  // Answers the rejection box, which comes between the two prompts and so must be queued between
  // them.
  driver.Answer(mrOk);
  driver.OnDialog([](QWidget* dialog) {
    ExpectEnglishCaptions(dialog);
    auto* userName = qobject_cast<QLineEdit*>(GuiDriver::Find(dialog, "Usuario"));
    ASSERT_NE(userName, nullptr);
    EXPECT_TRUE(userName->hasFocus());
    // With the old name selected, typing replaces it.
    EXPECT_EQ(userName->selectedText(), "alice");
    EXPECT_EQ(ControlText(dialog, "Senha"), "wrong") << "the same dialog keeps what was typed";
    ExpectNoCaptionClipped(dialog, {"lblUserName", "lblPassword", "OKBtn", "CancelBtn"});
    GuiDriver::Click(dialog, "CancelBtn");
  });
  EXPECT_FALSE(Gardix().Login());
  EXPECT_TRUE(driver.AllStepsRun());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
}

TEST_F(LoginTest, TheEditsTakeNoMoreThanTheTableKeeps) {
  GuiDriver driver;
  driver.OnDialog([](QWidget* dialog) {
    // Eleven characters go into each field and ten stay. The last one differs in kind from the
    // rest, so the comparison shows that it is the end that was dropped.
    GuiDriver::Type(dialog, "Usuario", "abcdefghijK");
    GuiDriver::Type(dialog, "Senha", "0123456789X");
    EXPECT_EQ(ControlText(dialog, "Usuario"), "abcdefghij");
    EXPECT_EQ(ControlText(dialog, "Senha"), "0123456789");
    GuiDriver::Click(dialog, "CancelBtn");
  });
  EXPECT_FALSE(Gardix().Login());
  EXPECT_TRUE(driver.AllStepsRun());
}

TEST_F(LoginTest, TheUserIsFoundByNameWhateverOrderTheTableHas) {
  for (const QString order : {"Real Name", "Access;User Name"}) {
    SCOPED_TRACE(order.toStdString());
    // Neither order starts with the user name, so a lookup that relied on the table's current
    // order would miss bob. The check after the login makes sure that the order set here is still
    // in place.
    TGardixInternal::UsersTable(Gardix()).SetIndexFieldNames(order);
    ASSERT_TRUE(LogIn(Gardix(), "bob", "Bob2"));
    EXPECT_EQ(Gardix().CurrentUser()->RealName, "Bob Builder");
    EXPECT_EQ(TGardixInternal::UsersTable(Gardix()).IndexFieldNames(), order);
  }
}

TEST_F(LoginTest, ALoginOnATableThatCannotOpenSaysWhyAndShowsNoPrompt) {
  gardix_.reset();  // the session forgets its table password
  auto closed = MakeGardix(Dir(), QString());  // no table password: never opened
  GuiDriver driver;
  // No step is queued: the failure has to arrive as an exception before a prompt opens.
  EXPECT_THROW(closed->Login(), EGardixError);
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  EXPECT_TRUE(closed->CurrentUser()->UserName.isEmpty());
}

TEST_F(LoginTest, AHashMadeWithALowerCostIsRenewedAtLogin) {
  const QString before = Stored("alice").passwordHash;
  // Raises the cost above the one alice's hash was made with, which makes that hash count as
  // outdated.
  setenv("GARDIX_PWHASH_OPSLIMIT", "2", 1);
  ASSERT_TRUE(NeedsRehash(before.toStdString()));
  const bool accepted = LogIn(Gardix(), "alice", "Secret1");
  const QString after = Stored("alice").passwordHash;
  // Has to be worked out while the raised cost is still set, since NeedsRehash judges by the
  // current setting. The cost then goes back before ASSERT_TRUE(accepted), because a failed
  // assertion leaves the function and later tests would run with the higher cost.
  const bool stale = NeedsRehash(after.toStdString());
  setenv("GARDIX_PWHASH_OPSLIMIT", "1", 1);
  ASSERT_TRUE(accepted);
  EXPECT_NE(after, before);
  EXPECT_FALSE(stale);
  EXPECT_TRUE(VerifyPassword(after.toStdString(), "Secret1"));
  // The renewal edits the user's row; browse state shows that the edit was finished and not left
  // open.
  EXPECT_EQ(TGardixInternal::UsersTable(Gardix()).State(), platform::db::TDataSetState::dsBrowse);
}

TEST_F(LoginTest, ANameHoldingAControlCharacterFindsNobody) { ExpectControlCharacterNamesFindNobody(Gardix()); }

// Shows the dialog by itself, with no table or component behind it. The translator goes in before
// the dialog is built and comes out before the test ends, so that later tests see English
// captions.
TEST(LoginDialog, ItsCaptionsFollowTheInstalledTranslation) {
  QTranslator portuguese;
  ASSERT_TRUE(portuguese.load(QStringLiteral(GARDIX_QM_DIR "/gardix_pt_BR.qm")));
  QCoreApplication::installTranslator(&portuguese);
  TLogin dialog;
  GuiDriver driver;
  driver.OnDialog([](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Acesso ao Sistema");
    EXPECT_EQ(ControlText(d, "OKBtn"), "OK");
    EXPECT_EQ(ControlText(d, "lblPassword"), "Digite sua &senha:");
    GuiDriver::Click(d, "CancelBtn");
  });
  EXPECT_EQ(dialog.ShowModal(), platform::ui::mrCancel);
  QCoreApplication::removeTranslator(&portuguese);
  EXPECT_TRUE(driver.AllStepsRun());
}

// With account tables a user name's failures are counted beside the table: from the
// threshold on an attempt waits, unchecked, and past the limit the user is locked.
TEST_F(LoginTest, TooManyFailuresMakeTheUserWaitUncheckedThenLockHim) {
  platform::db::TTable& table = TGardixInternal::UsersTable(Gardix());
  TGardixInternal::OpenTable(Gardix());
  accounts::Policy policy;
  // With these limits the second failure starts the wait and the third counted one locks the user.
  policy.lockout.threshold = 2;
  policy.lockout.lockAfter = 3;
  accounts::WritePolicy(table, policy);
  qint64 now = 1'800'000'000'000;
  // The clock reads the local variable by reference, so the test moves time on by changing now and
  // needs no real waiting.
  TGardixInternal::SetClock(Gardix(), [&now] { return now; });
  std::vector<TLoginRefusal> refusals;
  // Reads the reason at the moment of each signal, since LastLoginRefusal holds just the latest.
  // The connection stays for the whole test, which is why the list is cleared between the phases.
  QObject::connect(&Gardix(), &TGardix::loginFailed, [&] { refusals.push_back(Gardix().LastLoginRefusal()); });
  const QString wait = QStringLiteral("Too many failed logins for this user. Try again after ");

  GuiDriver first;
  // The third attempt has the right password and is still refused, as the two failures before it
  // have reached the threshold.
  EXPECT_FALSE(RunLogin(first, {Enter("alice", "x"), Enter("alice", "y"), Enter("alice", "Secret1")}, 3));
  ASSERT_EQ(first.BoxTexts().size(), 3);
  EXPECT_EQ(first.BoxTexts().mid(0, 2), QStringList({kInvalidPassword, kInvalidPassword}));
  // The text goes on with a time, so just its fixed beginning is compared.
  EXPECT_TRUE(first.BoxTexts()[2].startsWith(wait)) << first.BoxTexts()[2].toStdString();
  EXPECT_EQ(refusals, (std::vector{TLoginRefusal::WrongPassword, TLoginRefusal::WrongPassword,
                                   TLoginRefusal::Waiting}));

  // Inside the wait no password is checked: a stored form that would take hours to
  // verify is not looked at.
  ASSERT_TRUE(table.FindKey({QStringLiteral("bob")}));
  table.Edit();
  accounts::UsersRecord(table).SetPasswordHash(
      QStringLiteral("$argon2id$v=19$m=65536,t=4294967295,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                     "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g"));
  table.Post();
  accounts::Lockout another([&now] { return now; });  // another program, same clock
  // Two failures bring bob to the threshold although this component has seen none of his. The
  // count must therefore come from what is stored with the table and not from the component's
  // memory.
  for (int i = 0; i < 2; ++i) another.RecordFailure(table, QStringLiteral("bob"));
  refusals.clear();
  GuiDriver unchecked;
  EXPECT_FALSE(RunLogin(unchecked, {Enter("bob", "Bob2"), Cancel()}, 1));
  // One entry for two steps: cancelling a prompt is not reported as a refusal.
  EXPECT_EQ(refusals, std::vector{TLoginRefusal::Waiting});

  now += 30'000;  // alice's wait is over: one more failure locks her
  refusals.clear();
  GuiDriver second;
  // The wrong password is alice's third counted failure and locks her, so the right one is then
  // refused as Locked. Had the attempt refused during the wait been counted, she would have been
  // locked already and "z" would not have been reported as a wrong password.
  EXPECT_FALSE(RunLogin(second, {Enter("alice", "z"), Enter("alice", "Secret1"), Cancel()}, 2));
  EXPECT_EQ(second.BoxTexts(),
            QStringList({kInvalidPassword,
                         "This account is locked after too many failed logins. An administrator can unlock it."}));
  EXPECT_EQ(refusals, (std::vector{TLoginRefusal::WrongPassword, TLoginRefusal::Locked}));

  accounts::Trail trail{QByteArray()};
  accounts::UnlockRecorded(table, trail, QStringLiteral("alice"), QString());
  // The clock has not moved since the lock, so it is the unlocking that lets alice in at once.
  GuiDriver after;
  EXPECT_TRUE(RunLogin(after, {Enter("alice", "Secret1")}, 0));
  // An accepted login also clears the reason left by the refusal before it.
  EXPECT_EQ(Gardix().LastLoginRefusal(), TLoginRefusal::None);
}

// One scripted session writes exactly its rows, in order, whoever acts: the login's
// own, and one per change of a user, in the change's own transaction.
TEST_F(LoginTest, EachLoginAndEachChangeOfAUserWritesItsTrailRow) {
  platform::db::TTable& table = TGardixInternal::UsersTable(Gardix());
  TGardixInternal::OpenTable(Gardix());
  accounts::WritePolicy(table, accounts::Policy{});

  GuiDriver driver;
  // Gives the first three rows: an unknown name, a wrong password and the accepted login.
  ASSERT_TRUE(RunLogin(driver, {Enter("nobody12", "x"), Enter("alice", "wrong"), Enter("alice", "Secret1")}, 2));
  accounts::Accounts users(table);
  // SetPassword changes the row the cursor is on, so the user has to be found first.
  ASSERT_TRUE(users.Record().FindByName(QStringLiteral("alice")));
  users.SetPassword(QStringLiteral("Secret2"));
  users.Add({QStringLiteral("dave"), QStringLiteral("Dave"), accounts::HashOf(QStringLiteral("d1")), 0, 7});
  ASSERT_TRUE(users.Record().FindByName(QStringLiteral("dave")));
  // Edits the table directly, without a method of users that changes the level; the trail row is
  // expected all the same.
  table.Edit();
  users.Record().SetAccess(4);
  table.Post();
  // Finds the row again, because Delete removes whatever row is current and the cursor should not
  // be taken for granted after Post.
  ASSERT_TRUE(users.Record().FindByName(QStringLiteral("dave")));
  table.Delete();

  struct Expected {
    accounts::Event event;
    QString subject;
    QString detail;
  };
  // An unknown name is kept shortened: "nobody12" becomes its first two letters and its length, 8.
  // The deletion shows level 4, the one dave had at that moment, not the 7 he was added with.
  const Expected expected[] = {
      {accounts::Event::LoginUnknownUser, QStringLiteral("no… (8)"), {}},
      {accounts::Event::LoginWrongPassword, QStringLiteral("alice"), {}},
      {accounts::Event::LoginAccepted, QStringLiteral("alice"), {}},
      {accounts::Event::PasswordChanged, QStringLiteral("alice"), QStringLiteral("Password")},
      {accounts::Event::UserAdded, QStringLiteral("dave"), QStringLiteral("Access: 7")},
      {accounts::Event::LevelChanged, QStringLiteral("dave"), QStringLiteral("Access: 7 -> 4")},
      {accounts::Event::UserDeleted, QStringLiteral("dave"), QStringLiteral("Access: 4")},
  };
  const std::vector<accounts::TrailRow> rows = accounts::ReadTrail(table, {});
  // Stops here on a different count, since the loop uses the same index for both lists.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].event, accounts::EventName(expected[i].event));
    EXPECT_EQ(rows[i].subject, expected[i].subject);
    EXPECT_EQ(rows[i].detail, expected[i].detail);
    // The first three rows come from the login itself; from index 3 on alice is logged in and is
    // named as the one who acts.
    if (i >= 3) {
      EXPECT_EQ(rows[i].actor, QStringLiteral("alice"));
    }
    EXPECT_FALSE(rows[i].detail.contains(QStringLiteral("argon2"))) << "never a hash";
  }
  EXPECT_EQ(accounts::VerifyTrail(table, TGardixInternal::TableKey(Gardix())).broken, std::nullopt);
  EXPECT_EQ(Gardix().PreviousLogin().At, QDateTime()) << "alice's first login";

  GuiDriver again;
  // Uses the password set during the session above. RefusedSince is 0 because alice's one wrong
  // attempt came before her first accepted login, and the count starts from there.
  ASSERT_TRUE(RunLogin(again, {Enter("alice", "Secret2")}, 0));
  EXPECT_TRUE(Gardix().PreviousLogin().At.isValid());
  EXPECT_EQ(Gardix().PreviousLogin().RefusedSince, 0);
}

