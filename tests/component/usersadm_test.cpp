#include "component/usersadm.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "component/ComponentTestSupport.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"

namespace gardix::test {
namespace {

using platform::db::TTable;
using platform::ui::mrNo;
using platform::ui::mtWarning;
using platform::ui::mrOk;
using platform::ui::mrYes;
using platform::ui::mtConfirmation;
using platform::ui::mtError;
using platform::ui::mtInformation;
using platform::ui::TComboBox;
using platform::ui::TDBGrid;
using Step = std::function<void(QWidget*)>;

const char* const kRecordCommands[] = {"sbChangeData", "sbChangeAccess", "sbDeleteUser"};
const char* const kFreeCommands[] = {"sbNewUser", "sbAccessLevels", "sbExit"};

TDBGrid& Grid(QWidget* w) { return *static_cast<TDBGrid*>(GuiDriver::Find(w, "DBGrid1")); }
QStringList GridNames(QWidget* w) {
  QStringList names;
  for (int row = 0; row < Grid(w).Model().rowCount(); ++row) names << Grid(w).Model().index(row, 0).data().toString();
  return names;
}
bool Enabled(QWidget* w, const char* name) { return GuiDriver::Find(w, name)->isEnabled(); }
QString Text(QWidget* w, const char* name) {
  if (auto* b = qobject_cast<QToolButton*>(GuiDriver::Find(w, name))) return b->text();
  return ControlText(w, name);
}
TComboBox& Combo(QWidget* w, const char* name) { return *static_cast<TComboBox*>(GuiDriver::Find(w, name)); }

class UsersAdmTest : public ::testing::Test {
 protected:
  // A new table in a directory of its own, and a component with it open.
  void Make(const std::vector<UserRow>& users = SampleUsers()) {
    gardix_.reset();
    dirHolder_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dirHolder_->isValid());
    MakeUsersTable(Dir(), kTableName, kTablePassword, kMasterPassword, users);
    gardix_ = MakeGardix(Dir());
    TGardixInternal::OpenTable(*gardix_);
  }
  QString Dir() const { return dirHolder_->path(); }
  TTable& Table() { return TGardixInternal::UsersTable(*gardix_); }

  // Opens the window, runs `step` in it, answers the boxes, and checks that
  // every step ran and nothing unexpected was shown.
  std::vector<BoxRecord> Run(const Step& step, std::initializer_list<int> answers = {}) {
    GuiDriver driver;
    driver.OnDialog(step);
    for (const int answer : answers) driver.Answer(answer);
    gardix_->UsersAdm();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    return driver.Boxes();
  }

  std::unique_ptr<QTemporaryDir> dirHolder_;
  std::unique_ptr<TGardix> gardix_;
};

TEST_F(UsersAdmTest, OpensWithEnglishTextsLayoutAndUsersButNotTheMaster) {
  Make();
  Run([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Users Administration");
    EXPECT_EQ(w->size(), QSize(624, 448));
    const QStringList expected = {"Users Administration", "&Index", "User Name", "Real Name", "Password (Encrypted)",
                                  "Code", "Access Level", "Users' Data", "Users' List"};
    QStringList shown = {w->windowTitle(), Text(w, "lblIndex")};
    for (int c = 0; c < 5; ++c) shown << Grid(w).ColumnTitle(c);
    auto* pc = static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"));
    shown << pc->tabText(1) << pc->tabText(0);
    EXPECT_EQ(shown, expected);
    const std::pair<const char*, const char*> texts[] = {
        {"lblUserName", "User Name"}, {"lblRealName", "Real Name"}, {"lblPassword", "Password (Encrypted)"},
        {"lblNewPassword", "New Password (Decrypted)"}, {"lblId", "Code"}, {"lblAccessLevel", "Access Level"},
        {"btnChangePassword", "Change Password"}, {"sbNewUser", "New User"}, {"sbChangeData", "Change Data"},
        {"sbChangeAccess", "Change Access"}, {"sbDeleteUser", "Delete User"}, {"sbAccessLevels", "Access Levels"},
        {"sbExit", "Exit"}};
    for (const auto& [name, text] : texts) EXPECT_EQ(Text(w, name), text) << name;
    // The layout's widths, wider only where a title would be cut.
    const int widths[] = {126, 169, 133, 46, 105};
    const QFontMetrics titles(Grid(w).horizontalHeader()->font());
    for (int c = 0; c < 5; ++c) {
      EXPECT_GE(Grid(w).columnWidth(c), widths[c]) << c;
      EXPECT_GT(Grid(w).columnWidth(c), titles.horizontalAdvance(Grid(w).ColumnTitle(c))) << c;
    }
    EXPECT_EQ(Grid(w).columnWidth(0), 126);
    int slot = 0;
    for (const char* name : {"sbNewUser", "sbChangeData", "sbChangeAccess", "sbDeleteUser", "sbAccessLevels", "sbExit"})
      EXPECT_EQ(GuiDriver::Find(w, name)->geometry(), QRect(103 * slot++, 2, 103, 22)) << name;
    EXPECT_EQ(Combo(w, "cbIndice").count(), 3);
    EXPECT_EQ(Combo(w, "cbIndice").ItemIndex(), 0);  // the table's order
    EXPECT_EQ(Combo(w, "cbAccessLevels").count(), 11);
    EXPECT_EQ(Combo(w, "cbAccessLevels").itemText(10), "No Access");
    EXPECT_EQ(Combo(w, "cbAccessLevels").itemText(3), "Level 3");
    EXPECT_EQ(pc->currentWidget()->objectName(), "tbshtUsersList");
    EXPECT_EQ(GridNames(w), QStringList({"alice", "bob"}));
    ExpectNoCaptionClipped(w, {"lblIndex", "lblUserName", "lblRealName", "lblPassword", "lblId", "lblAccessLevel",
                               "btnChangePassword"});
    GuiDriver::Click(w, "sbExit");
  });
  EXPECT_FALSE(Table().Filtered());
  EXPECT_TRUE(Table().Filter().isEmpty());
}

// Which commands the list allows, for tables with no user, a user named like the master, and two users.
TEST_F(UsersAdmTest, CommandsAndPagesFollowWhetherAUserIsListed) {
  struct Case {
    const char* label;
    std::vector<UserRow> users;
    QStringList listed;
  };
  const Case cases[] = {{"only the master", {}, {}},
                        {"Master differs in case", {{"Master", "Big Boss", "pw1", 1}}, {"Master"}},
                        {"two users", SampleUsers(), {"alice", "bob"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Make(c.users);
    Run([&](QWidget* w) {
      EXPECT_EQ(GridNames(w), c.listed);
      for (const char* name : kRecordCommands) EXPECT_EQ(Enabled(w, name), !c.listed.isEmpty()) << name;
      EXPECT_EQ(Enabled(w, "pc"), !c.listed.isEmpty());
      for (const char* name : kFreeCommands) EXPECT_TRUE(Enabled(w, name)) << name;
      GuiDriver::Click(w, "sbExit");
    });
  }
}

TEST_F(UsersAdmTest, DeletingTheLastUserAsksThenDisablesTheCommands) {
  Make({{"Master", "Big Boss", "pw1", 1}});
  const auto boxes = Run(
      [](QWidget* w) {
        GuiDriver::Click(w, "sbDeleteUser");
        EXPECT_TRUE(GridNames(w).isEmpty());
        for (const char* name : kRecordCommands) EXPECT_FALSE(Enabled(w, name)) << name;
        EXPECT_FALSE(Enabled(w, "pc"));
        EXPECT_EQ(Text(w, "sbExit"), "Exit");
        GuiDriver::Click(w, "sbExit");
      },
      {mrYes, mrOk});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].type, mtConfirmation);
  EXPECT_EQ(boxes[0].text, "You want really eliminate user Master ?");
  EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
  EXPECT_EQ(boxes[1].type, mtInformation);
  EXPECT_EQ(boxes[1].text, "User was eliminated");
  EXPECT_FALSE(ReadStoredUser(Dir(), "Master").has_value());
  EXPECT_TRUE(ReadStoredUser(Dir(), "master").has_value());
}

TEST_F(UsersAdmTest, NoToTheQuestionKeepsEverythingAndCaptionsComeBack) {
  Make();
  const auto boxes = Run(
      [](QWidget* w) {
        static_cast<QToolButton*>(GuiDriver::Find(w, "sbExit"))->setText("changed");
        GuiDriver::Click(w, "sbDeleteUser");
        EXPECT_EQ(Text(w, "sbExit"), "Exit");  // the box re-activated the window
        EXPECT_EQ(GridNames(w), QStringList({"alice", "bob"}));
        GuiDriver::Click(w, "sbExit");
      },
      {mrNo});
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(ReadStoredUser(Dir(), "alice").has_value());
}

TEST_F(UsersAdmTest, TheIndexChoiceOrdersTheListAndStaysAfterwards) {
  Make({{"carl", "Aaron", "pw1", 7}, {"anna", "Zoe", "pw2", 2}, {"bert", "Mia", "pw3", 2}});
  const std::pair<int, QStringList> orders[] = {
      {1, {"carl", "bert", "anna"}}, {2, {"anna", "bert", "carl"}}, {0, {"anna", "bert", "carl"}}};
  Run([&](QWidget* w) {
    for (const auto& [entry, names] : orders) {
      Combo(w, "cbIndice").setCurrentIndex(entry);
      emit Combo(w, "cbIndice").activated(entry);
      EXPECT_EQ(GridNames(w), names) << entry;
    }
    Combo(w, "cbIndice").setCurrentIndex(1);
    emit Combo(w, "cbIndice").activated(1);
    GuiDriver::Click(w, "sbExit");
  });
  EXPECT_EQ(Table().IndexFieldNames(), "Real Name");
  Run([](QWidget* w) {
    EXPECT_EQ(Combo(w, "cbIndice").ItemIndex(), 1);
    EXPECT_EQ(GridNames(w), QStringList({"carl", "bert", "anna"}));
    GuiDriver::Click(w, "sbExit");
  });
}

TEST_F(UsersAdmTest, AHostFilterComesBackOffAndEmpty) {
  Make();
  Table().SetFilter(QStringLiteral("[Access]=5"));
  Table().SetFiltered(true);
  Run([](QWidget* w) {
    EXPECT_EQ(GridNames(w), QStringList({"alice", "bob"}));
    GuiDriver::Click(w, "sbExit");
  });
  EXPECT_FALSE(Table().Filtered());
  EXPECT_TRUE(Table().Filter().isEmpty());
  EXPECT_EQ(Table().RecordCount(), 3);
}

TEST_F(UsersAdmTest, AccessLevelsCallsTheHandlerWithANullSenderOrDoesNothing) {
  Make();
  for (const bool assigned : {true, false}) {
    SCOPED_TRACE(assigned);
    QList<QObject*> senders;
    gardix_->SetOnShowAcessLevels(assigned ? platform::core::TNotifyEvent([&](QObject* s) { senders << s; })
                                           : platform::core::TNotifyEvent());
    const auto boxes = Run([](QWidget* w) {
      GuiDriver::Click(w, "sbAccessLevels");
      GuiDriver::Click(w, "sbExit");
    });
    EXPECT_EQ(senders, assigned ? QList<QObject*>{nullptr} : QList<QObject*>{});
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(UsersAdmTest, EnterMovesOnAndEscapeDoesNotClose) {
  Make();
  Run([](QWidget* w) {
    GuiDriver::Find(w, "DBGrid1")->setFocus();
    const int row = Grid(w).currentIndex().row();
    GuiDriver::Key(w, Qt::Key_Return);
    EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, "cbIndice"));
    EXPECT_EQ(Grid(w).currentIndex().row(), row);
    GuiDriver::Key(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    GuiDriver::Click(w, "sbExit");
  });
}

TEST_F(UsersAdmTest, ChangeDataOpensTheDataPageAndExitPostsTheChange) {
  Make();
  Run([](QWidget* w) {
    GuiDriver::Click(w, "sbChangeData");
    EXPECT_EQ(static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"))->currentWidget()->objectName(), "tbshtUsersData");
    EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, "DBEdit1"));
    GuiDriver::Retype(w, "DBEdit2", "Alice L.");
    GuiDriver::Click(w, "sbExit");
  });
  EXPECT_EQ(ReadStoredUser(Dir(), "alice")->realName, "Alice L.");
}

// Another program changes or deletes the user the window shows.
TEST_F(UsersAdmTest, AnotherProgramsChangeGivesAClearErrorAndKeepsTheWindow) {
  Make();
  TTable other;
  other.SetDatabaseName(Dir());
  other.SetTableName(kTableName);
  other.Open();
  ASSERT_TRUE(other.FindKey({QStringLiteral("alice")}));
  const auto boxes = Run(
      [&](QWidget* w) {
        other.Delete();
        GuiDriver::Click(w, "sbDeleteUser");  // alice, who is gone
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(GridNames(w), QStringList({"bob"}));
        // A pending change over a record changed meanwhile stays typed after its error.
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Retype(w, "DBEdit2", "Bobby");
        ASSERT_TRUE(other.FindKey({QStringLiteral("bob")}));
        other.Edit();
        other.FieldByName(QStringLiteral("Access")).SetAsInteger(1);
        other.Post();
        GuiDriver::Click(w, "sbExit");
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(ControlText(w, "DBEdit2"), "Bobby");
        static_cast<QDialog*>(w)->done(0);
      },
      {mrYes, mrOk, mrOk});
  ASSERT_EQ(boxes.size(), 3u);
  for (const std::size_t i : {1u, 2u}) {
    EXPECT_EQ(boxes[i].type, mtError) << i;
    EXPECT_TRUE(boxes[i].text.contains("changed or deleted")) << boxes[i].text.toStdString();
  }
  EXPECT_EQ(ReadStoredUser(Dir(), "bob")->realName, "Bob Builder");
}

TEST_F(UsersAdmTest, AClosedTableIsOpenedAndAFailureShowsNoWindow) {
  Make();
  TGardixInternal::CloseTable(*gardix_);
  ASSERT_FALSE(Table().Active());
  Run([](QWidget* w) {
    EXPECT_EQ(GridNames(w), QStringList({"alice", "bob"}));
    GuiDriver::Click(w, "sbExit");
  });
  TGardixInternal::CloseTable(*gardix_);
  ASSERT_TRUE(QFile::rename(Dir() + "/USERS.DB", Dir() + "/moved"));
  GuiDriver driver;
  EXPECT_THROW(gardix_->UsersAdm(), EGardixError);
  EXPECT_TRUE(driver.Errors().isEmpty());
  EXPECT_TRUE(driver.Boxes().empty());
}

// ---- the user data page ----

void Pick(QWidget* w, const char* combo, int entry) {
  Combo(w, combo).setCurrentIndex(entry);
  emit Combo(w, combo).activated(entry);
}

// A click on the tab of the users list, as the user leaves the data page.
void ClickListTab(QWidget* w) {
  QTabBar* tabs = static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"))->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  QCoreApplication::processEvents();
}

TEST_F(UsersAdmTest, TheAccessLevelIsShownAndStoredOnLeavingThePage) {
  struct Case {
    int stored;
    int shown;
    int picked;
    int after;
  };
  const Case cases[] = {{10, 10, 2, 2}, {12, -1, 10, 10}, {5, 5, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Make({{"dana", "Dana", "pw1", c.stored}});
    Run([&](QWidget* w) {
      GuiDriver::Click(w, "sbChangeAccess");
      EXPECT_EQ(Combo(w, "cbAccessLevels").ItemIndex(), c.shown);
      Pick(w, "cbAccessLevels", c.picked);
      EXPECT_EQ(ReadStoredUser(Dir(), "dana")->access, c.stored);  // nothing posted yet
      ClickListTab(w);
      GuiDriver::Click(w, "sbExit");
    });
    EXPECT_EQ(ReadStoredUser(Dir(), "dana")->access, c.after);
  }
}

TEST_F(UsersAdmTest, APasswordChangeStoresTheHashAndPostsTheOtherChanges) {
  Make();
  const auto boxes = Run(
      [](QWidget* w) {
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Retype(w, "DBEdit2", "Alice X");
        GuiDriver::Click(w, "btnChangePassword");
        EXPECT_EQ(Text(w, "btnChangePassword"), "Confirm");
        EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, "edtNovaSenha"));
        GuiDriver::Click(w, "btnChangePassword");  // nothing typed: 32003
        EXPECT_EQ(Text(w, "btnChangePassword"), "Change Password");
        GuiDriver::Click(w, "btnChangePassword");  // opens again
        GuiDriver::Type(w, "edtNovaSenha", "newpw12345xyz");
        EXPECT_EQ(ControlText(w, "edtNovaSenha"), "newpw12345");
        GuiDriver::Click(w, "btnChangePassword");
        EXPECT_TRUE(GuiDriver::Find(w, "edtNovaSenha")->isHidden());
        EXPECT_TRUE(ControlText(w, "DBEdit3").startsWith("$argon2id$"));
        GuiDriver::Click(w, "sbExit");
      },
      {mrOk, mrOk});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Invalid password");
  EXPECT_EQ(boxes[0].type, mtError);
  EXPECT_EQ(boxes[1].text, "Password changed");
  EXPECT_EQ(ReadStoredUser(Dir(), "alice")->realName, "Alice X");
  EXPECT_TRUE(LogIn(*gardix_, "alice", "newpw12345"));
}

TEST_F(UsersAdmTest, LeavingTheNewPasswordAsksAndYesKeepsTheText) {
  Make();
  const auto boxes = Run(
      [](QWidget* w) {
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Click(w, "btnChangePassword");
        GuiDriver::Type(w, "edtNovaSenha", "abc");
        GuiDriver::Key(w, Qt::Key_Return);  // No: back in the edit
        EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, "edtNovaSenha"));
        GuiDriver::Key(w, Qt::Key_Escape);  // Yes
        EXPECT_TRUE(GuiDriver::Find(w, "edtNovaSenha")->isHidden());
        EXPECT_EQ(ControlText(w, "edtNovaSenha"), "abc");
        EXPECT_EQ(Text(w, "btnChangePassword"), "Change Password");
        GuiDriver::Click(w, "sbExit");
      },
      {mrNo, mrYes});
  ASSERT_EQ(boxes.size(), 2u);
  for (const BoxRecord& b : boxes) EXPECT_EQ(b.text, "You want to cancel the change of password ?");
}

TEST_F(UsersAdmTest, AnEmptyUserNameIsNeverPosted) {
  Make();
  const auto boxes = Run(
      [](QWidget* w) {
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Retype(w, "DBEdit1", "");
        ClickListTab(w);
        EXPECT_EQ(static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"))->currentWidget()->objectName(),
                  "tbshtUsersData");
        EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, "DBEdit1"));
        GuiDriver::Type(w, "DBEdit1", "alicia");
        GuiDriver::Click(w, "sbExit");
      },
      {mrOk});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Invalid user name");
  EXPECT_TRUE(ReadStoredUser(Dir(), "alicia").has_value());
  EXPECT_FALSE(ReadStoredUser(Dir(), "").has_value());
}

}  // namespace
}  // namespace gardix::test
