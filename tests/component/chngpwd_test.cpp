/*
 * Drives the password dialog by keys and clicks and checks the boxes it shows, the stored hash and
 * the password held for the current user. The fixture logs alice in with "Secret1" and remembers
 * her hash. Most tests go through RunChange, which queues one dialog step and the answers to the
 * expected boxes and then calls ChangeUserPassword(); queuing comes first because the steps are
 * played while that call is under way. A step therefore has to end with the dialog closed, by a
 * successful OK or by one of the ways to cancel. After a refused change both copies of the
 * password, in the table and in memory, must be the old ones.
 */
#include "component/chngpwd.h"

#include <gtest/gtest.h>

#include <QFile>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "common/PasswordHash.h"
#include "component/ComponentTestSupport.h"
#include "gardix/gardix.h"
#include "platform/db/DataSource.h"
#include "platform/db/Errors.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"

using namespace gardix;
using namespace gardix::test;
using platform::db::TDataSetState;
using platform::db::TTable;
using platform::ui::mrOk;
using platform::ui::mtInformation;
using platform::ui::mtWarning;

namespace {

// The tests compare these texts whole, so any change of wording in the dialog has to be made here
// as well.
const QString kInvalidPassword = QStringLiteral("Invalid password");
const QString kDiffers = QStringLiteral("Password for conference differs of the first");
const QString kChanged = QStringLiteral("Password changed");
const QString kNotChanged = QStringLiteral("It was not possible to change password");

using Step = std::function<void(QWidget*)>;

bool HasFocus(QWidget* dialog, const char* name) { return GuiDriver::Focused() == GuiDriver::Find(dialog, name); }

// Goes from the old password to the new ones because the dialog checks the old one when its field
// is left. With a wrong one the move is refused and a box comes up before the new fields are
// reached.
void Fill(QWidget* dialog, const QString& old, const QString& new1, const QString& new2) {
  GuiDriver::Type(dialog, "SenhaAntiga", old);
  GuiDriver::Type(dialog, "Password1", new1);
  GuiDriver::Type(dialog, "Password2", new2);
}

// Fills the dialog and clicks OK.
Step Change(const QString& old, const QString& new1, const QString& new2) {
  // Captures by copy, since the step runs later, inside RunChange, when the strings passed in may
  // be gone.
  return [=](QWidget* dialog) {
    Fill(dialog, old, new1, new2);
    GuiDriver::Click(dialog, "OKBtn");
  };
}

// The ampersands are part of the expected text: they mark the shortcut letters.
void ExpectEnglishCaptions(QWidget* dialog) {
  EXPECT_EQ(dialog->windowTitle(), "Changing Password");
  EXPECT_EQ(ControlText(dialog, "lblOldPassword"), "Enter your old &password:");
  EXPECT_EQ(ControlText(dialog, "lblNewPassword"), "Enter your &new password");
  EXPECT_EQ(ControlText(dialog, "lblPasswordAgain"), "Enter your new password &again");
  EXPECT_EQ(ControlText(dialog, "OKBtn"), "Ok");
  EXPECT_EQ(ControlText(dialog, "CancelBtn"), "Cancel");
}

class ChangePasswordTest : public UsersTableTest {
 protected:
  void SetUp() override {
    UsersTableTest::SetUp();
    ASSERT_TRUE(LogIn(Gardix(), "alice", "Secret1"));
    // Read after the login, so that whatever the login itself may write is not mistaken for a
    // password change.
    aliceHash_ = Stored("alice").passwordHash;
  }

  // One dialog step, then one confirmed box per expected message.
  QStringList RunChange(const Step& step, int boxes) {
    GuiDriver driver;
    driver.OnDialog(step);
    // The number has to match exactly: an answer queued for a box that never comes stays unplayed
    // and fails AllStepsRun().
    for (int i = 0; i < boxes; ++i) driver.Answer(mrOk);
    Gardix().ChangeUserPassword();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    // The driver ends with this function, so the records are kept for tests that look at the type
    // of a box.
    boxes_ = driver.Boxes();
    return driver.BoxTexts();
  }

  void ExpectNothingChanged() {
    // Compares the stored text itself and does not merely verify "Secret1" against it, so a record
    // rewritten with a different hash of the same password would be noticed.
    EXPECT_EQ(Stored("alice").passwordHash, aliceHash_);
    EXPECT_EQ(Gardix().CurrentUser()->Password, "Secret1");
  }

  QString aliceHash_;
  std::vector<BoxRecord> boxes_;
};

}  // namespace

TEST_F(ChangePasswordTest, CancellingWritesAndShowsNothing) {
  struct Case {
    const char* label;
    Step step;
  };
  // In three of the cases the entries would pass, so only the way of leaving prevents the change.
  // The other has a wrong old password and still expects no box: cancelling is not held up by the
  // field's check.
  const Case cases[] = {
      {"Cancel button after valid entries",
       [](QWidget* d) {
         Fill(d, "Secret1", "n3w", "n3w");
         GuiDriver::Click(d, "CancelBtn");
       }},
      {"wrong old password, straight to Cancel",
       [](QWidget* d) {
         GuiDriver::Type(d, "SenhaAntiga", "wrong");
         GuiDriver::Click(d, "CancelBtn");
       }},
      {"Escape", [](QWidget* d) { Fill(d, "Secret1", "n3w", "n3w"); GuiDriver::Key(d, Qt::Key_Escape); }},
      {"closing the window", [](QWidget* d) { Fill(d, "Secret1", "n3w", "n3w"); d->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(RunChange(c.step, 0).isEmpty());
    ExpectNothingChanged();
  }
}

TEST_F(ChangePasswordTest, RejectedEntriesKeepTheDialogOpen) {
  struct Case {
    const char* label;
    Step entries;
    QStringList messages;
    const char* focusAfter;  // nullptr: not checked
  };
  // Cases about the old password expect the focus back in its field; those about the new pair
  // leave it unchecked. Letter case counts in both comparisons: "secret1" is not "Secret1" and
  // "abc" is not "ABC". Two empty new passwords agree with each other but are refused, with the
  // same text as a wrong old one.
  const Case cases[] = {
      {"old password in another letter case, left by Tab",
       [](QWidget* d) {
         GuiDriver::Type(d, "SenhaAntiga", "secret1");
         GuiDriver::Key(d, Qt::Key_Tab);
       },
       {kInvalidPassword},
       "SenhaAntiga"},
      {"wrong old password, left by Enter",
       [](QWidget* d) {
         GuiDriver::Type(d, "SenhaAntiga", "wrong");
         GuiDriver::Key(d, Qt::Key_Return);
       },
       {kInvalidPassword},
       "SenhaAntiga"},
      // The field's own check refuses the move, so the press never becomes a click.
      {"wrong old password, OK clicked",
       [](QWidget* d) {
         GuiDriver::Type(d, "SenhaAntiga", "wrong");
         GuiDriver::Click(d, "OKBtn");
       },
       {kInvalidPassword},
       "SenhaAntiga"},
      // Leaving for Cancel is silent; from there Shift+Tab reaches OK, and Space presses it.
      {"wrong old password, OK reached past Cancel",
       [](QWidget* d) {
         GuiDriver::Type(d, "SenhaAntiga", "wrong");
         // Moves the focus without a click, which would close the dialog.
         GuiDriver::Find(d, "CancelBtn")->setFocus(Qt::TabFocusReason);
         GuiDriver::Key(d, Qt::Key_Backtab, Qt::ShiftModifier);
         GuiDriver::Key(d, Qt::Key_Space);
       },
       {kInvalidPassword},
       "SenhaAntiga"},
      {"new passwords differ in one character", Change("Secret1", "abc123", "abc124"), {kDiffers}, nullptr},
      {"new passwords differ in letter case", Change("Secret1", "abc", "ABC"), {kDiffers}, nullptr},
      {"empty new passwords", Change("Secret1", "", ""), {kInvalidPassword}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QStringList messages = RunChange(
        [&](QWidget* d) {
          // The box is answered while the entries are being made, so on return the refusal is over
          // and the dialog's state can be checked.
          c.entries(d);
          EXPECT_TRUE(d->isVisible());
          if (c.focusAfter) {
            EXPECT_TRUE(HasFocus(d, c.focusAfter));
          }
          // A refusal leaves the dialog open, so it is cancelled here to let ChangeUserPassword()
          // return.
          GuiDriver::Click(d, "CancelBtn");
        },
        static_cast<int>(c.messages.size()));
    EXPECT_EQ(messages, c.messages);
    for (const BoxRecord& box : boxes_) EXPECT_EQ(box.type, mtWarning);
    ExpectNothingChanged();
  }
}

TEST_F(ChangePasswordTest, EnterWalksTheFieldsAndEveryActivationSetsTheCaptions) {
  const QStringList messages = RunChange(
      [](QWidget* d) {
        ExpectEnglishCaptions(d);
        EXPECT_TRUE(HasFocus(d, "SenhaAntiga"));
        // Spoils one caption so that the second check can tell a fresh setting from text that was
        // simply left alone.
        qobject_cast<QLabel*>(GuiDriver::Find(d, "lblNewPassword"))->setText("changed meanwhile");
        // Types into whatever has the focus, not into a named field, so the text lands in the
        // right place only if Enter moved on correctly.
        QTest::keyClicks(GuiDriver::Focused(), "Secret1");
        GuiDriver::Key(d, Qt::Key_Return);
        EXPECT_TRUE(HasFocus(d, "Password1"));
        QTest::keyClicks(GuiDriver::Focused(), "n3w");
        GuiDriver::Key(d, Qt::Key_Return);
        EXPECT_TRUE(HasFocus(d, "Password2"));
        // The capital W is deliberate: it makes the pair differ and brings up the first of the two
        // boxes.
        QTest::keyClicks(GuiDriver::Focused(), "n3W");
        GuiDriver::Key(d, Qt::Key_Return);
        EXPECT_TRUE(HasFocus(d, "OKBtn"));
        EXPECT_TRUE(d->isVisible()) << "Enter never presses OK";
        GuiDriver::Key(d, Qt::Key_Space);  // the box about the typing error re-activates the dialog
        ExpectEnglishCaptions(d);
        ExpectNoCaptionClipped(
            d, {"lblOldPassword", "lblNewPassword", "lblPasswordAgain", "OKBtn", "CancelBtn"});
        // Only the repeated password is typed again, so the other two fields must have kept their
        // text through the refusal.
        GuiDriver::Retype(d, "Password2", "n3w");
        GuiDriver::Click(d, "OKBtn");
      },
      2);
  EXPECT_EQ(messages, (QStringList{kDiffers, kChanged}));
  EXPECT_TRUE(VerifyPassword(Stored("alice").passwordHash.toStdString(), "n3w"));
}

TEST_F(ChangePasswordTest, ANewPasswordIsStoredHashedAndIsTheOnlyOneThatCountsAfterwards) {
  const QStringList messages = RunChange(
      [](QWidget* d) {
        // Eleven characters are typed and each edit keeps the first ten, so the X never becomes
        // part of the password. The hash below is checked against the ten.
        Fill(d, "Secret1", "0123456789X", "0123456789X");
        EXPECT_EQ(ControlText(d, "Password1"), "0123456789");
        EXPECT_EQ(ControlText(d, "Password2"), "0123456789");
        GuiDriver::Click(d, "OKBtn");
      },
      1);
  EXPECT_EQ(messages, QStringList{kChanged});
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].type, mtInformation);
  const std::string hash = Stored("alice").passwordHash.toStdString();
  EXPECT_TRUE(VerifyPassword(hash, "0123456789"));
  EXPECT_FALSE(VerifyPassword(hash, "Secret1"));
  // The copy in memory has to follow the table, because the next change compares the old password
  // with it.
  EXPECT_EQ(Gardix().CurrentUser()->Password, "0123456789");

  GuiDriver login;
  // Both attempts belong to one Login() call: after the box for the old password the login dialog
  // takes another try.
  QueueLogin(login, "alice", "Secret1");
  login.Answer(mrOk);
  QueueLogin(login, "alice", "0123456789");
  EXPECT_TRUE(Gardix().Login());
  EXPECT_EQ(login.BoxTexts(), QStringList{kInvalidPassword});
  EXPECT_TRUE(login.Errors().isEmpty()) << login.Errors().join('\n').toStdString();

  // A second change in the same run wants the new password as the old one.
  const QStringList second = RunChange(
      [](QWidget* d) {
        GuiDriver::Type(d, "SenhaAntiga", "Secret1");
        GuiDriver::Key(d, Qt::Key_Tab);
        // The refused text is still in the field, so it is replaced and not added to.
        GuiDriver::Retype(d, "SenhaAntiga", "0123456789");
        GuiDriver::Type(d, "Password1", "third");
        GuiDriver::Type(d, "Password2", "third");
        GuiDriver::Click(d, "OKBtn");
      },
      2);
  EXPECT_EQ(second, (QStringList{kInvalidPassword, kChanged}));
  EXPECT_TRUE(VerifyPassword(Stored("alice").passwordHash.toStdString(), "third"));
}

TEST_F(ChangePasswordTest, TheRecordIsFoundByUserNameWhateverOrderTheTableHas) {
  const QString bobHash = Stored("bob").passwordHash;
  TTable& table = TGardixInternal::UsersTable(Gardix());
  // Puts the access level first in the order, so a search by user name that trusted the current
  // index would compare the name with the wrong column. The component has to find alice all the
  // same and leave this order in place, as the last check shows.
  table.SetIndexFieldNames(QStringLiteral("Access;User Name"));
  EXPECT_EQ(RunChange(Change("Secret1", "n3w", "n3w"), 1), QStringList{kChanged});
  EXPECT_TRUE(VerifyPassword(Stored("alice").passwordHash.toStdString(), "n3w"));
  // Shows that the change did not land on a neighbouring record.
  EXPECT_EQ(Stored("bob").passwordHash, bobHash);
  EXPECT_EQ(table.IndexFieldNames(), "Access;User Name");
}

TEST_F(ChangePasswordTest, NobodyLoggedInFindsNoRecordAndNothingHappens) {
  gardix_ = MakeGardix(Dir());  // fresh current user: empty name and password
  // Kept to show that an empty user name does not end up on somebody else's record.
  const QString masterHash = Stored("master").passwordHash;
  // The empty old password matches the empty one in memory, so the dialog accepts the entries. The
  // search for an empty user name then finds nothing, and the call ends without a box, not even
  // the one for a failed change.
  EXPECT_TRUE(RunChange(Change("", "n3w", "n3w"), 0).isEmpty());
  EXPECT_EQ(Stored("master").passwordHash, masterHash);
  EXPECT_EQ(Stored("alice").passwordHash, aliceHash_);
  EXPECT_TRUE(Gardix().CurrentUser()->Password.isEmpty());
}

TEST_F(ChangePasswordTest, ATableThatCannotOpenSaysWhyBeforeTheDialog) {
  // The login left the table open. It has to be closed, or the call would go on with the open
  // table and never miss the file.
  TGardixInternal::CloseTable(Gardix());
  const QString file = Dir() + "/USERS.DB";
  ASSERT_TRUE(QFile::rename(file, file + ".away"));
  // No steps are queued, since the exception has to come before any dialog.
  GuiDriver driver;
  EXPECT_THROW(Gardix().ChangeUserPassword(), EGardixError);
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  // The file goes back before the last check, which reads alice's record from it.
  ASSERT_TRUE(QFile::rename(file + ".away", file));
  ExpectNothingChanged();
}

TEST_F(ChangePasswordTest, ARecordAnotherProgramChangedIsNotOverwritten) {
  struct Case {
    const char* label;
    std::function<void(TTable&)> otherProgram;
    bool recordRemains;
  };
  // The first case touches only the real name: any change to the record counts as a conflict, not
  // just one to the password. The deletion comes last because it leaves no alice for a further
  // case.
  const Case cases[] = {
      {"record changed",
       [](TTable& t) {
         t.Edit();
         t.FieldByName(QStringLiteral("Real Name")).SetAsString(QStringLiteral("Changed Elsewhere"));
         t.Post();
       },
       true},
      {"record deleted", [](TTable& t) { t.Delete(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The other program writes after the component read the record for its edit
    // and before its post reaches the file.
    TTable other;
    // A second table object on the same file plays the other program. It stands on alice before
    // the change begins, so the write itself needs no search.
    other.SetDatabaseName(Dir());
    other.SetTableName(kTableName);
    other.Open();
    ASSERT_TRUE(other.FindKey({QStringLiteral("alice")}));
    platform::db::TDataSource source;
    source.SetDataSet(&TGardixInternal::UsersTable(Gardix()));
    bool written = false;
    QObject::connect(&source, &platform::db::TDataSource::UpdateData, [&] {
      // Lets the other program act only once. On a further signal the deleting case would remove
      // whatever record its table stands on by then.
      if (written) return;
      written = true;
      c.otherProgram(other);
    });

    EXPECT_EQ(RunChange(Change("Secret1", "n3w", "n3w"), 1), QStringList{kNotChanged});
    EXPECT_TRUE(written);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].type, mtInformation);
    EXPECT_EQ(Gardix().CurrentUser()->Password, "Secret1");
    // The failed post must not leave the table in edit state, or the pending change could still be
    // written later.
    EXPECT_EQ(TGardixInternal::UsersTable(Gardix()).State(), TDataSetState::dsBrowse);
    // Yields no value once the record is deleted, so the failed change must not have added alice
    // again either.
    const auto stored = ReadStoredUser(Dir(), QStringLiteral("alice"));
    EXPECT_EQ(stored.has_value(), c.recordRemains);
    if (stored) {
      EXPECT_EQ(stored->passwordHash, aliceHash_);
      EXPECT_EQ(stored->realName, "Changed Elsewhere");
    }
  }
}
