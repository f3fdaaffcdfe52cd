#include "component/newuser.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>

#include "component/ComponentTestSupport.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"

namespace gardix::test {
namespace {

using platform::ui::mrOk;
using platform::ui::mtInformation;
using platform::ui::mtWarning;
using platform::ui::TComboBox;
using Step = std::function<void(QWidget*)>;

const QString kCreated = QStringLiteral("New user has been created");
const QString kExists = QStringLiteral("User already exists");

QStringList Listed(QWidget* w) {
  auto& grid = *static_cast<platform::ui::TDBGrid*>(GuiDriver::Find(w, "DBGrid1"));
  QStringList names;
  for (int row = 0; row < grid.Model().rowCount(); ++row) names << grid.Model().index(row, 0).data().toString();
  return names;
}

// Fills the dialog and clicks OK.
Step Fill(const QString& name, const QString& real, const QString& pw1, const QString& pw2) {
  // Captures copies, because the step runs only when the dialog opens, after Fill has returned.
  return [=](QWidget* d) {
    GuiDriver::Type(d, "NomeUsuario", name);
    GuiDriver::Type(d, "NomeReal", real);
    GuiDriver::Type(d, "Password1", pw1);
    GuiDriver::Type(d, "Password2", pw2);
    GuiDriver::Click(d, "OKBtn");
  };
}

class NewUserTest : public ::testing::Test {
 protected:
  void Make(const std::vector<UserRow>& users) {
    ASSERT_TRUE(dir_.isValid());
    MakeUsersTable(dir_.path(), kTableName, kTablePassword, kMasterPassword, users);
    gardix_ = MakeGardix(dir_.path());
    TGardixInternal::OpenTable(*gardix_);
  }

  // In the administration window: `before` (e.g. pick an order), New User with the
  // dialog steps, then `after`; the boxes are answered OK.
  std::vector<BoxRecord> Run(const Step& before, std::vector<Step> dialog, int boxes, const Step& after) {
    GuiDriver driver;
    driver.OnDialog([&](QWidget* w) {
      // The click on sbNewUser returns once the dialog has closed, so `after` already sees its
      // outcome in the list.
      before(w);
      GuiDriver::Click(w, "sbNewUser");
      after(w);
      GuiDriver::Click(w, "sbExit");
    });
    for (Step& s : dialog) driver.OnDialog(std::move(s));
    for (int i = 0; i < boxes; ++i) driver.Answer(mrOk);
    gardix_->UsersAdm();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    return driver.Boxes();
  }

  // Declared before gardix_, so the component is destroyed first and the directory is removed
  // after it.
  QTemporaryDir dir_;
  std::unique_ptr<TGardix> gardix_;
};

TEST_F(NewUserTest, ANewUserGetsNoAccessAndLogsInWithTheTypedPassword) {
  Make({});
  const auto boxes = Run([](QWidget*) {}, {Fill("carol", "", "pw345", "pw345")}, 1, [](QWidget* w) {
    EXPECT_EQ(Listed(w), QStringList({"carol"}));
    // The table began with the master record alone; the first listed user is what enables these
    // controls.
    for (const char* name : {"sbChangeData", "sbChangeAccess", "sbDeleteUser", "pc"})
      EXPECT_TRUE(GuiDriver::Find(w, name)->isEnabled()) << name;
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kCreated);
  EXPECT_EQ(boxes[0].type, mtInformation);
  const auto stored = ReadStoredUser(dir_.path(), "carol");
  ASSERT_TRUE(stored.has_value());
  // Level 10 is the entry the administration window labels "No Access".
  EXPECT_EQ(stored->access, 10);
  EXPECT_TRUE(stored->realName.isEmpty());
  EXPECT_TRUE(stored->passwordHash.startsWith("$argon2id$"));
  EXPECT_TRUE(LogIn(*gardix_, "carol", "pw345"));
  EXPECT_EQ(gardix_->CurrentUser()->AccessLevel, 10);
}

TEST_F(NewUserTest, AnExistingNameGives32009InEveryOrderAndTheOrderStays) {
  Make(SampleUsers());
  // Entry 1 sorts by real name and entry 2 by access level. Only entry 2 puts bob before alice,
  // whose level is 5, so it is the one that shows a lost order.
  const std::pair<int, QStringList> orders[] = {
      {0, {"alice", "bob"}}, {1, {"alice", "bob"}}, {2, {"bob", "alice"}}};
  for (const auto& [entry, listed] : orders) {
    SCOPED_TRACE(entry);
    const auto pick = [entry = entry](QWidget* w) {
      auto& combo = *static_cast<TComboBox*>(GuiDriver::Find(w, "cbIndice"));
      combo.setCurrentIndex(entry);
      // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the step
      // emits it itself.
      emit combo.activated(entry);
    };
    const auto boxes = Run(pick, {Fill("bob", "Other Bob", "x1", "x1")}, 1, [&](QWidget* w) {
      EXPECT_EQ(Listed(w), listed);
      EXPECT_EQ(TGardixInternal::UsersTable(*gardix_).FieldByName("User Name").AsString(), "bob");
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kExists);
  }
  // Three refused attempts typed "Other Bob"; the stored real name is still the first one.
  EXPECT_EQ(ReadStoredUser(dir_.path(), "bob")->realName, "Bob Builder");
  // The master record is hidden from the list, but its name is taken all the same.
  const auto boxes = Run([](QWidget*) {}, {Fill("master", "", "x1", "x1")}, 1, [](QWidget*) {});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kExists);
}

TEST_F(NewUserTest, TheChecksKeepTheDialogOpenAndCancelAddsNothing) {
  Make({});
  const auto boxes = Run(
      [](QWidget*) {},
      {[](QWidget* d) {
         // Leaving the empty user name: back to it.
         GuiDriver::Click(d, "NomeReal");
         EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(d, "NomeUsuario"));
         // Nothing is cut: the edits take no more than the table and the login keep.
         GuiDriver::Type(d, "NomeUsuario", "abcdefghijkl");
         EXPECT_EQ(ControlText(d, "NomeUsuario"), "abcdefghij");
         GuiDriver::Type(d, "Password1", "123456789012");
         EXPECT_EQ(ControlText(d, "Password1"), "1234567890");
         // "x" against the ten digits kept in Password1 gives the second box.
         GuiDriver::Type(d, "Password2", "x");
         GuiDriver::Click(d, "OKBtn");  // they differ
         // Both edits are emptied so that they match, and the check for an empty password is the
         // one that refuses.
         GuiDriver::Retype(d, "Password1", "");
         GuiDriver::Retype(d, "Password2", "");
         GuiDriver::Click(d, "OKBtn");  // empty
         GuiDriver::Find(d, "Password2")->setFocus();
         GuiDriver::Key(d, Qt::Key_Return);  // moves on, does not confirm
         EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(d, "OKBtn"));
         EXPECT_TRUE(d->isVisible());
         GuiDriver::Click(d, "CancelBtn");
       }},
      3, [](QWidget* w) {
        EXPECT_TRUE(Listed(w).isEmpty());
        EXPECT_FALSE(GuiDriver::Find(w, "sbDeleteUser")->isEnabled());
      });
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Invalid user name");
  EXPECT_EQ(boxes[1].text, "Password for conference differs of the first");
  EXPECT_EQ(boxes[2].text, "Invalid password");
  for (const BoxRecord& b : boxes) EXPECT_EQ(b.type, mtWarning);
  // Looks for the ten characters the edit kept, the name a wrongly added record would have.
  EXPECT_FALSE(ReadStoredUser(dir_.path(), "abcdefghij").has_value());
}

// The user name is checked whatever way the focus took: on to the passwords by way
// of Cancel (the exit check is silent on the way to Cancel), and from the real name
// back into the empty user name.
TEST_F(NewUserTest, AnEmptyUserNameIsRefusedWhateverPathTheFocusTook) {
  Make({});
  const auto boxes = Run(
      [](QWidget*) {},
      {[](QWidget* d) {
         const auto shiftTab = [d] { GuiDriver::Key(d, Qt::Key_Backtab, Qt::ShiftModifier); };
         shiftTab();  // from the empty user name to Cancel: silent
         EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(d, "CancelBtn"));
         GuiDriver::Type(d, "NomeReal", "Real Name");
         shiftTab();  // back into the empty user name: 32004
         EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(d, "NomeUsuario"));
         shiftTab();
         GuiDriver::Type(d, "Password1", "pw1");
         GuiDriver::Type(d, "Password2", "pw1");
         GuiDriver::Click(d, "OKBtn");  // 32004
         EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(d, "NomeUsuario"));
         EXPECT_TRUE(d->isVisible());
         GuiDriver::Click(d, "CancelBtn");
       }},
      2, [](QWidget* w) { EXPECT_TRUE(Listed(w).isEmpty()); });
  ASSERT_EQ(boxes.size(), 2u);
  for (const BoxRecord& b : boxes) {
    EXPECT_EQ(b.text, "Invalid user name");
    EXPECT_EQ(b.type, mtWarning);
  }
  EXPECT_FALSE(ReadStoredUser(dir_.path(), "").has_value());
}

// A pasted name holding a control character (C0, DEL, C1) is refused with the field
// named, on leaving the field or at OK (reached by way of Cancel), and nothing is added.
TEST_F(NewUserTest, ANameHoldingAControlCharacterIsRefusedNamingTheField) {
  struct Case {
    const char* label;
    const char* field;
    QString pasted;
    const char* title;
    bool atOk;  // else on leaving the field
  };
  const Case cases[] = {
      {"tab and SOH in the user name", "NomeUsuario", QStringLiteral("x\ty\x01z"), "User Name", false},
      {"NUL in the user name, at OK", "NomeUsuario", QString::fromUtf8("a\0b", 3), "User Name", true},
      {"C1 in the user name", "NomeUsuario", QStringLiteral("carol\u0085"), "User Name", false},
      {"line break in the real name", "NomeReal", QStringLiteral("Carol\nAnn"), "Real Name", false},
      {"ESC and DEL in the real name, at OK", "NomeReal", QStringLiteral("Carol\x1b[0m\x7f"), "Real Name", true},
  };
  Make({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto boxes = Run([](QWidget*) {},
                           {[&c](QWidget* d) {
                             if (QLatin1String(c.field) != QLatin1String("NomeUsuario"))
                               GuiDriver::Type(d, "NomeUsuario", "carol");
                             GuiDriver::Paste(d, c.field, c.pasted);
                             EXPECT_EQ(ControlText(d, c.field), c.pasted);
                             if (c.atOk) {
                               // A press dragged off Cancel: the focus leaves the field unchecked.
                               GuiDriver::Find(d, "CancelBtn")->setFocus();
                               GuiDriver::Type(d, "Password1", "pw1");
                               GuiDriver::Type(d, "Password2", "pw1");
                               GuiDriver::Click(d, "OKBtn");
                             } else {
                               GuiDriver::Click(d, "Password1");
                             }
                             EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(d, c.field));
                             EXPECT_TRUE(d->isVisible());
                             GuiDriver::Click(d, "CancelBtn");
                           }},
                           1, [](QWidget* w) { EXPECT_TRUE(Listed(w).isEmpty()); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The field \"%1\" holds a control character (a tab, a line break or the "
                                            "like).").arg(QLatin1String(c.title)));
    EXPECT_EQ(boxes[0].type, mtWarning);
    EXPECT_EQ(boxes[0].buttons, QStringList{"OK"});
  }
  EXPECT_EQ(TGardixInternal::UsersTable(*gardix_).StoredCount(), 0u);  // nothing was written
}

}  // namespace
}  // namespace gardix::test
