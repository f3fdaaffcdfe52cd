/*
 * Drives the users administration window through its buttons, list, data page and log page, and
 * checks what it shows and what it stores. A test calls Make() for a new table with an open
 * component, then usually Run(), which queues a window step and the box answers in a GuiDriver
 * before UsersAdm() opens the window. The window works on the component's own table object, so a
 * filter, order or record position set through Table() meets the window, and the window's order
 * remains there afterwards. A second TTable, a separate Lockout or a child process plays another
 * program acting on the same records. Results are then read back from the stored table with
 * ReadStoredUser() and the accounts functions.
 */
#include "component/usersadm.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "accounts/AccountState.h"
#include "accounts/Directory.h"
#include "accounts/Lockout.h"
#include "accounts/Policy.h"
#include "accounts/Trail.h"
#include "component/ComponentTestSupport.h"
#include "platform/db/Table.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "support/ChildProcess.h"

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

// These buttons act on the user at the current row, so the tests expect them enabled exactly when
// the list holds a user.
const char* const kRecordCommands[] = {"sbChangeData", "sbChangeAccess", "sbDeleteUser"};
// These need no current user and stay enabled on an empty list. Exit must be among them, or a
// window without users could not be left by its button.
const char* const kFreeCommands[] = {"sbNewUser", "sbAccessLevels", "sbExit"};
// Compared with the box's text character for character, so the space before the question mark
// counts.
const QString kDiscardQuestion = QStringLiteral("You want to discard the changes of this user ?");

// The cast is unchecked: the control named DBGrid1 has to be a TDBGrid. The same holds for Combo()
// and its TComboBox names.
TDBGrid& Grid(QWidget* w) { return *static_cast<TDBGrid*>(GuiDriver::Find(w, "DBGrid1")); }
// Reads column 0 through the grid's model, so the result holds the names the window lists, in the
// order it lists them, and not what the table stores. The master's record is therefore absent here
// although it exists in the table.
QStringList GridNames(QWidget* w) {
  QStringList names;
  for (int row = 0; row < Grid(w).Model().rowCount(); ++row) names << Grid(w).Model().index(row, 0).data().toString();
  return names;
}
bool Enabled(QWidget* w, const char* name) { return GuiDriver::Find(w, name)->isEnabled(); }
// Tool buttons are read here through QToolButton::text(); other controls go to ControlText().
// Tests can thus ask for labels, buttons and edits by name in the same way.
QString Text(QWidget* w, const char* name) {
  if (auto* b = qobject_cast<QToolButton*>(GuiDriver::Find(w, name))) return b->text();
  return ControlText(w, name);
}
TComboBox& Combo(QWidget* w, const char* name) { return *static_cast<TComboBox*>(GuiDriver::Find(w, name)); }

// Another program's table object on the same file, at alice's record.
void OpenAtAlice(TTable& other, const QString& dir) {
  // No password is given here: the session has to know the table password already, which creating
  // a component with MakeGardix() sees to. Call this after Make(). The ASSERT at the end leaves
  // just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test too.
  other.SetDatabaseName(dir);
  other.SetTableName(kTableName);
  other.Open();
  ASSERT_TRUE(other.FindKey({QStringLiteral("alice")}));
}

// There is no SetUp(): each test calls Make() itself, because the users it needs differ, and a
// test may call it again for each of its cases. Until the first call both members are null, so
// Dir(), Table() and Run() must come after it.
class UsersAdmTest : public ::testing::Test {
 protected:
  // A new table in a directory of its own, and a component with it open.
  void Make(const std::vector<UserRow>& users = SampleUsers()) {
    // The old component goes first. Assigning dirHolder_ on the next line deletes the previous
    // directory, and the component may still hold the table in it open.
    gardix_.reset();
    dirHolder_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dirHolder_->isValid());
    MakeUsersTable(Dir(), kTableName, kTablePassword, kMasterPassword, users);
    gardix_ = MakeGardix(Dir());
    // Opened here so that Table() is usable before a window exists, for setting a filter or
    // finding a record. UsersAdm() itself does not need it, as the test with a closed table shows.
    TGardixInternal::OpenTable(*gardix_);
  }
  QString Dir() const { return dirHolder_->path(); }
  // The reference belongs to the current component and dies with it at the next Make().
  TTable& Table() { return TGardixInternal::UsersTable(*gardix_); }

  // Opens the window, runs `step` in it, answers the boxes, and checks that
  // every step ran and nothing unexpected was shown.
  std::vector<BoxRecord> Run(const Step& step, std::initializer_list<int> answers = {}) {
    // The step and the answers are queued before UsersAdm(), because that call returns after the
    // window has closed. A step therefore has to end by closing the window, mostly with sbExit.
    GuiDriver driver;
    driver.OnDialog(step);
    // Answers are modal results, used in the order the boxes appear. For example {mrYes, mrOk}
    // says Yes to a question and then dismisses the message that follows it.
    for (const int answer : answers) driver.Answer(answer);
    gardix_->UsersAdm();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    // Returned by value, since the driver and its records end with this function. Callers check
    // the count first and then index into the copy.
    return driver.Boxes();
  }

  // Declared before gardix_ on purpose: members are destroyed in reverse order, so the component
  // lets go of the table before its directory is removed.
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
    // Filled in the same order as `expected`: window title, index label, five column titles, then
    // the two page titles. One comparison then covers the nine texts and prints both lists on a
    // mismatch.
    QStringList shown = {w->windowTitle(), Text(w, "lblIndex")};
    for (int c = 0; c < 5; ++c) shown << Grid(w).ColumnTitle(c);
    auto* pc = static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"));
    // Tab 1 is the data page and tab 0 the list page, the reverse of their order in `expected`,
    // hence 1 before 0.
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
    // Measured with the header's own font, so the check follows the font of the machine the test
    // runs on.
    const QFontMetrics titles(Grid(w).horizontalHeader()->font());
    for (int c = 0; c < 5; ++c) {
      EXPECT_GE(Grid(w).columnWidth(c), widths[c]) << c;
      // Strictly greater than the bare text width: a column exactly as wide as its title would
      // leave no room for the header's margins.
      EXPECT_GT(Grid(w).columnWidth(c), titles.horizontalAdvance(Grid(w).ColumnTitle(c))) << c;
    }
    // "User Name" fits its layout width, so this column must not have been widened.
    EXPECT_EQ(Grid(w).columnWidth(0), 126);
    // The six buttons stand edge to edge, each 103 wide: sbNewUser at x = 0, sbChangeData at 103
    // and so on to sbExit at 515, which ends at 618 within the window's 624.
    int slot = 0;
    for (const char* name : {"sbNewUser", "sbChangeData", "sbChangeAccess", "sbDeleteUser", "sbAccessLevels", "sbExit"})
      EXPECT_EQ(GuiDriver::Find(w, name)->geometry(), QRect(103 * slot++, 2, 103, 22)) << name;
    EXPECT_EQ(Combo(w, "cbIndice").count(), 3);
    EXPECT_EQ(Combo(w, "cbIndice").ItemIndex(), 0);  // the table's order
    // Eleven entries for the levels 0 to 10: the entry's index is the level itself, and entry 10
    // reads "No Access" instead of a number.
    EXPECT_EQ(Combo(w, "cbAccessLevels").count(), 11);
    EXPECT_EQ(Combo(w, "cbAccessLevels").itemText(10), "No Access");
    EXPECT_EQ(Combo(w, "cbAccessLevels").itemText(3), "Level 3");
    EXPECT_EQ(pc->currentWidget()->objectName(), "tbshtUsersList");
    EXPECT_EQ(GridNames(w), QStringList({"alice", "bob"}));
    ExpectNoCaptionClipped(w, {"lblIndex", "lblUserName", "lblRealName", "lblPassword", "lblId", "lblAccessLevel",
                               "btnChangePassword"});
    GuiDriver::Click(w, "sbExit");
  });
  // Table() is shared with the host, so the window must leave no filter behind that would hide
  // records from later work on it.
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
  // The users given here come on top of the master's record, which MakeUsersTable() writes itself.
  // The second case shows that the match with the master's name is case-sensitive: "Master" is an
  // ordinary, listed user beside the hidden "master".
  const Case cases[] = {{"only the master", {}, {}},
                        {"Master differs in case", {{"Master", "Big Boss", "pw1", 1}}, {"Master"}},
                        {"two users", SampleUsers(), {"alice", "bob"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Make(c.users);
    Run([&](QWidget* w) {
      EXPECT_EQ(GridNames(w), c.listed);
      // Compares both ways: the buttons must be enabled when a user is listed and disabled when
      // none is. The data page's tab widget follows the same rule below.
      for (const char* name : kRecordCommands) EXPECT_EQ(Enabled(w, name), !c.listed.isEmpty()) << name;
      EXPECT_EQ(Enabled(w, "pc"), !c.listed.isEmpty());
      for (const char* name : kFreeCommands) EXPECT_TRUE(Enabled(w, name)) << name;
      GuiDriver::Click(w, "sbExit");
    });
  }
}

TEST_F(UsersAdmTest, DeletingTheLastUserAsksThenDisablesTheCommands) {
  // One listed user, so deleting it empties the list. Its name differs from the master's just in
  // case, which lets the checks at the end prove that the right record went.
  Make({{"Master", "Big Boss", "pw1", 1}});
  const auto boxes = Run(
      [](QWidget* w) {
        GuiDriver::Click(w, "sbDeleteUser");
        // The window stays open on an empty list, so its state has to be brought up to date at
        // once and not at the next opening.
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
  // The two names are separate keys. "Master" must be gone while "master", the administrator's own
  // record, is untouched.
  EXPECT_FALSE(ReadStoredUser(Dir(), "Master").has_value());
  EXPECT_TRUE(ReadStoredUser(Dir(), "master").has_value());
}

TEST_F(UsersAdmTest, NoToTheQuestionKeepsEverythingAndCaptionsComeBack) {
  Make();
  const auto boxes = Run(
      [](QWidget* w) {
        // A caption spoiled by hand: if it reads "Exit" again after the box, the window has set
        // its texts anew on being activated.
        static_cast<QToolButton*>(GuiDriver::Find(w, "sbExit"))->setText("changed");
        GuiDriver::Click(w, "sbDeleteUser");
        EXPECT_EQ(Text(w, "sbExit"), "Exit");  // the box re-activated the window
        EXPECT_EQ(GridNames(w), QStringList({"alice", "bob"}));
        GuiDriver::Click(w, "sbExit");
      },
      {mrNo});
  // A No brings no second box; the message "User was eliminated" belongs to the Yes path.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(ReadStoredUser(Dir(), "alice").has_value());
}

TEST_F(UsersAdmTest, TheIndexChoiceOrdersTheListAndStaysAfterwards) {
  // The real names run against the user names: Aaron is carl, Mia is bert, Zoe is anna. Ordering
  // by real name therefore gives carl, bert, anna, the reverse of the order by user name. anna and
  // bert share level 2 and come before carl with 7.
  Make({{"carl", "Aaron", "pw1", 7}, {"anna", "Zoe", "pw2", 2}, {"bert", "Mia", "pw3", 2}});
  const std::pair<int, QStringList> orders[] = {
      {1, {"carl", "bert", "anna"}}, {2, {"anna", "bert", "carl"}}, {0, {"anna", "bert", "carl"}}};
  Run([&](QWidget* w) {
    for (const auto& [entry, names] : orders) {
      // setCurrentIndex() changes the box without emitting activated(), which Qt keeps for a
      // choice made by the user. The signal is emitted by hand so that the window reacts as it
      // would to a real choice.
      Combo(w, "cbIndice").setCurrentIndex(entry);
      emit Combo(w, "cbIndice").activated(entry);
      EXPECT_EQ(GridNames(w), names) << entry;
    }
    // The window is left in an order other than the default; otherwise the second Run() could not
    // tell a kept order from a fresh start.
    Combo(w, "cbIndice").setCurrentIndex(1);
    emit Combo(w, "cbIndice").activated(1);
    GuiDriver::Click(w, "sbExit");
  });
  // The choice lives in the table object as a field name, and the next window derives its index
  // box from there.
  EXPECT_EQ(Table().IndexFieldNames(), "Real Name");
  Run([](QWidget* w) {
    EXPECT_EQ(Combo(w, "cbIndice").ItemIndex(), 1);
    EXPECT_EQ(GridNames(w), QStringList({"carl", "bert", "anna"}));
    GuiDriver::Click(w, "sbExit");
  });
}

// A click on the title of "User Name", "Real Name" or "Access Level" picks that
// order, and the index box follows; other titles change nothing.
TEST_F(UsersAdmTest, AClickOnAColumnTitleChoosesItsOrderAsTheIndexBoxDoes) {
  Make({{"carl", "Aaron", "pw1", 7}, {"anna", "Zoe", "pw2", 2}, {"bert", "Mia", "pw3", 2}});
  struct Case {
    int column;
    int entry;
    QStringList names;
  };
  // The cases depend on their order, since each starts from the order the one before left. Column
  // 2 has no order of its own and keeps entry 1 chosen by column 1; column 3 likewise keeps entry
  // 2 from column 4. Column 0 then returns to entry 0.
  const Case cases[] = {{1, 1, {"carl", "bert", "anna"}}, {2, 1, {"carl", "bert", "anna"}},
                        {4, 2, {"anna", "bert", "carl"}}, {3, 2, {"anna", "bert", "carl"}},
                        {0, 0, {"anna", "bert", "carl"}}};
  Run([&](QWidget* w) {
    QHeaderView* titles = Grid(w).horizontalHeader();
    for (const Case& c : cases) {
      // sectionViewportPosition() gives viewport coordinates, so the click below goes to the
      // header's viewport. Eight pixels in from the left edge lands inside the title and not on
      // the border between two sections.
      const QPoint at(titles->sectionViewportPosition(c.column) + 8, titles->height() / 2);
      QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
      EXPECT_EQ(GridNames(w), c.names) << c.column;
      EXPECT_EQ(Combo(w, "cbIndice").ItemIndex(), c.entry) << c.column;
    }
    EXPECT_FALSE(Grid(w).horizontalScrollBar()->isVisible());
    GuiDriver::Click(w, "sbExit");
  });
}

// More users than the list shows: the vertical scroll bar takes room from the columns,
// which still show every title whole and bring no horizontal scroll bar.
TEST_F(UsersAdmTest, AFullListShowsEveryTitleWholeWithoutAHorizontalScrollBar) {
  std::vector<UserRow> many;
  for (int i = 0; i < 40; ++i) many.push_back({QStringLiteral("user%1").arg(i), QStringLiteral("Real %1").arg(i), "pw", 5});
  Make(many);
  Run([](QWidget* w) {
    // Lets pending layout work run first, so that the scroll bars and column widths have their
    // final state when they are read.
    QCoreApplication::processEvents();
    TDBGrid& grid = Grid(w);
    // The premise of the test: without a vertical scroll bar nothing takes room from the columns,
    // and the checks below would say nothing.
    ASSERT_TRUE(grid.verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
    // sectionSizeHint() counts the header's margins as well as the text, so reaching it means the
    // title is shown whole.
    for (int c = 0; c < 5; ++c) EXPECT_GE(grid.columnWidth(c), grid.horizontalHeader()->sectionSizeHint(c)) << c;
    GuiDriver::Click(w, "sbExit");
  });
}

TEST_F(UsersAdmTest, AHostFilterComesBackOffAndEmpty) {
  Make();
  // The host's filter is set on the very table object the window uses. The window must replace it
  // with its own view, and both users are listed.
  Table().SetFilter(QStringLiteral("[Access]=5"));
  Table().SetFiltered(true);
  Run([](QWidget* w) {
    EXPECT_EQ(GridNames(w), QStringList({"alice", "bob"}));
    GuiDriver::Click(w, "sbExit");
  });
  EXPECT_FALSE(Table().Filtered());
  EXPECT_TRUE(Table().Filter().isEmpty());
  // Three records: alice, bob and the master. The master counts again once no filter is in force.
  EXPECT_EQ(Table().RecordCount(), 3);
}

TEST_F(UsersAdmTest, AccessLevelsCallsTheHandlerWithANullSenderOrDoesNothing) {
  Make();
  // The order matters: the handler set in the first round refers to that round's `senders`, and
  // the second round replaces it with an empty one before a new window opens.
  for (const bool assigned : {true, false}) {
    SCOPED_TRACE(assigned);
    QList<QObject*> senders;
    gardix_->SetOnShowAcessLevels(assigned ? gardix::TNotifyEvent([&](QObject* s) { senders << s; })
                                           : gardix::TNotifyEvent());
    const auto boxes = Run([](QWidget* w) {
      GuiDriver::Click(w, "sbAccessLevels");
      GuiDriver::Click(w, "sbExit");
    });
    // A list holding one null pointer means one call with a null sender, which differs from the
    // empty list of no call.
    EXPECT_EQ(senders, assigned ? QList<QObject*>{nullptr} : QList<QObject*>{});
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(UsersAdmTest, EnterMovesOnAndEscapeDoesNotClose) {
  Make();
  Run([](QWidget* w) {
    GuiDriver::Find(w, "DBGrid1")->setFocus();
    // The row is remembered because Enter must move the focus on to the index box without also
    // moving the list's current row.
    const int row = Grid(w).currentIndex().row();
    GuiDriver::Key(w, Qt::Key_Return);
    EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, "cbIndice"));
    EXPECT_EQ(Grid(w).currentIndex().row(), row);
    // Escape dismisses a plain QDialog; here the window has to stay open.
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
    // The edit is still pending at this click. Exit posts it without asking, and Run() got no
    // answers because no box is expected.
    GuiDriver::Click(w, "sbExit");
  });
  EXPECT_EQ(ReadStoredUser(Dir(), "alice")->realName, "Alice L.");
}

// Another program changes or deletes the user the window shows.
TEST_F(UsersAdmTest, AnotherProgramsChangeGivesAClearErrorAndKeepsTheWindow) {
  Make();
  // A table object with its own position on the same file. It is opened after Make(), which gave
  // the session the table password.
  TTable other;
  ASSERT_NO_FATAL_FAILURE(OpenAtAlice(other, Dir()));
  const auto boxes = Run(
      [&](QWidget* w) {
        // The window still lists alice at this point, so its own delete below meets a record that
        // has vanished. After the error the list is read again and shows bob alone.
        other.Delete();
        GuiDriver::Click(w, "sbDeleteUser");  // alice, who is gone
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(GridNames(w), QStringList({"bob"}));
        // A pending change over a record changed meanwhile stays typed after its error.
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Retype(w, "DBEdit2", "Bobby");
        ASSERT_TRUE(other.FindKey({QStringLiteral("bob")}));
        // Changes a field the window did not touch. The stored record no longer matches the one
        // the window read, which is enough for its post to be refused.
        other.Edit();
        other.FieldByName(QStringLiteral("Access")).SetAsInteger(1);
        other.Post();
        // The first Exit tries to post and fails, which keeps the window and the typed text. The
        // second Exit asks about discarding instead of showing the error again.
        GuiDriver::Click(w, "sbExit");
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(ControlText(w, "DBEdit2"), "Bobby");
        GuiDriver::Click(w, "sbExit");  // discard the change? Yes: the window closes
      },
      {mrYes, mrOk, mrOk, mrYes});
  // In order: the delete question, the error for the missing alice, the error for the changed bob,
  // and the discard question. Boxes 1 and 2 are thus the errors.
  ASSERT_EQ(boxes.size(), 4u);
  for (const std::size_t i : {1u, 2u}) {
    EXPECT_EQ(boxes[i].type, mtError) << i;
    EXPECT_TRUE(boxes[i].text.contains("changed or deleted")) << boxes[i].text.toStdString();
  }
  EXPECT_EQ(boxes[3].text, kDiscardQuestion);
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
  // The first Run() left the table open again. It is closed once more so that UsersAdm() has to
  // look for the file, which the next line moves away.
  TGardixInternal::CloseTable(*gardix_);
  ASSERT_TRUE(QFile::rename(Dir() + "/USERS.DB", Dir() + "/moved"));
  GuiDriver driver;
  // The failure reaches the host as an exception and not as a box; the driver is there to record a
  // window or box that would appear.
  EXPECT_THROW(gardix_->UsersAdm(), EGardixError);
  EXPECT_TRUE(driver.Errors().isEmpty());
  EXPECT_TRUE(driver.Boxes().empty());
}

// ---- the user data page ----

void Pick(QWidget* w, const char* combo, int entry) {
  // Sets the entry, then emits the signal a user's choice would bring, since setCurrentIndex()
  // alone does not emit activated().
  Combo(w, combo).setCurrentIndex(entry);
  emit Combo(w, combo).activated(entry);
}

// A click on the tab of the users list, as the user leaves the data page.
void ClickListTab(QWidget* w) {
  // A real mouse click on tab 0 and not a call to setCurrentIndex(), so the page change takes the
  // path a user's click takes. The window may refuse it and stay on the data page.
  QTabBar* tabs = static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"))->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  // Work the click has queued, such as returning to a refused page, is finished before the caller
  // checks the page and the focus.
  QCoreApplication::processEvents();
}

TEST_F(UsersAdmTest, TheAccessLevelIsShownAndStoredOnLeavingThePage) {
  struct Case {
    int stored;
    int shown;
    int picked;
    int after;
  };
  // Level 10 is shown as entry 10 and changed to 2. Level 12 has no entry, so the box shows -1
  // until 10 is picked and stored. Picking 5 over a stored 5 leaves the level as it was.
  const Case cases[] = {{10, 10, 2, 2}, {12, -1, 10, 10}, {5, 5, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Make({{"dana", "Dana", "pw1", c.stored}});
    Run([&](QWidget* w) {
      GuiDriver::Click(w, "sbChangeAccess");
      EXPECT_EQ(Combo(w, "cbAccessLevels").ItemIndex(), c.shown);
      Pick(w, "cbAccessLevels", c.picked);
      // Picking changes the pending record and not the stored one; the post comes with leaving the
      // page in the next step.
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
        // One button has two roles. The first click opens the password edit and turns the caption
        // to "Confirm"; the second confirms. Confirming with nothing typed gives "Invalid
        // password" and closes the edit again, so it needs another click to reopen.
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Retype(w, "DBEdit2", "Alice X");
        GuiDriver::Click(w, "btnChangePassword");
        EXPECT_EQ(Text(w, "btnChangePassword"), "Confirm");
        EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, "edtNovaSenha"));
        GuiDriver::Click(w, "btnChangePassword");  // nothing typed: 32003
        EXPECT_EQ(Text(w, "btnChangePassword"), "Change Password");
        GuiDriver::Click(w, "btnChangePassword");  // opens again
        GuiDriver::Type(w, "edtNovaSenha", "newpw12345xyz");
        // Thirteen characters were typed and the edit keeps ten, so "xyz" is dropped. The login at
        // the end uses those ten.
        EXPECT_EQ(ControlText(w, "edtNovaSenha"), "newpw12345");
        GuiDriver::Click(w, "btnChangePassword");
        EXPECT_TRUE(GuiDriver::Find(w, "edtNovaSenha")->isHidden());
        // The password field now shows the Argon2id hash, never the typed text.
        EXPECT_TRUE(ControlText(w, "DBEdit3").startsWith("$argon2id$"));
        GuiDriver::Click(w, "sbExit");
      },
      {mrOk, mrOk});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Invalid password");
  EXPECT_EQ(boxes[0].type, mtError);
  EXPECT_EQ(boxes[1].text, "Password changed");
  EXPECT_EQ(ReadStoredUser(Dir(), "alice")->realName, "Alice X");
  // Proves that the stored hash belongs to the password as the edit held it, cut to ten
  // characters.
  EXPECT_TRUE(LogIn(*gardix_, "alice", "newpw12345"));
}

TEST_F(UsersAdmTest, LeavingTheNewPasswordAsksAndYesKeepsTheText) {
  Make();
  const auto boxes = Run(
      [](QWidget* w) {
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Click(w, "btnChangePassword");
        // Text in the edit is what makes leaving it a question. Enter and Escape both count as
        // leaving: after No the focus is back in the edit, after Yes the edit is hidden but still
        // holds "abc".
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
        // Leaving the page would post an empty key. The window refuses with one box, stays on the
        // data page and puts the focus into the name edit, ready for a correction.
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
  // Checked beside the corrected name, since the refused attempt must not have left a record under
  // the empty name.
  EXPECT_FALSE(ReadStoredUser(Dir(), "").has_value());
}

// ---- a post another program's change refused ----

QString PageShown(QWidget* w) {
  return static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"))->currentWidget()->objectName();
}
// Row and column count from 0 as the grid shows them: column 1 is the real name and column 4 the
// access level.
QString GridCell(QWidget* w, int row, int column) { return Grid(w).Model().index(row, column).data().toString(); }

// The three ways off the data page. byTab goes to the list and keeps the window, while the other
// two try to close the window; each first has to deal with a pending change.
enum class Leave { byTab, byExit, byCloseBox };

void LeaveThePage(QWidget* w, Leave how) {
  switch (how) {
    case Leave::byTab: ClickListTab(w); break;
    case Leave::byExit: GuiDriver::Click(w, "sbExit"); break;
    case Leave::byCloseBox: w->close(); break;
  }
  QCoreApplication::processEvents();
}

// In the window: Change Data on alice, `otherProgram` changes or deletes her, a new
// real name is typed, and each leave is refused: first with the error, then (No to
// the question) with the typed values kept. The third leave (Yes) discards.
void EditWhileAnotherProgramActs(QWidget* w, const std::function<void()>& otherProgram, Leave how) {
  // Needs the answers {mrOk, mrNo, mrYes} queued, one for each leave. The current record has to be
  // alice, which the ASSERT makes sure of before something is changed.
  GuiDriver::Click(w, "sbChangeData");
  ASSERT_EQ(ControlText(w, "DBEdit1"), "alice");
  // Runs after the page has loaded alice and before the typing, so the typed name belongs to a
  // record that no longer matches the stored one.
  otherProgram();
  GuiDriver::Retype(w, "DBEdit2", "Alicia");
  // Pass 0 meets the error and pass 1 the question answered No. After both, the window, the page
  // and the typed text must be as before.
  for (int refused = 0; refused < 2; ++refused) {
    LeaveThePage(w, how);
    EXPECT_TRUE(w->isVisible()) << refused;
    EXPECT_EQ(PageShown(w), "tbshtUsersData") << refused;
    EXPECT_EQ(ControlText(w, "DBEdit2"), "Alicia") << refused;
  }
  LeaveThePage(w, how);
}

void ExpectErrorThenTwoQuestions(const std::vector<BoxRecord>& boxes) {
  // Three boxes, of which just the first is the error: further attempts ask about discarding, so a
  // record that cannot be posted never traps the user in the window.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].type, mtError);
  EXPECT_TRUE(boxes[0].text.contains("changed or deleted")) << boxes[0].text.toStdString();
  for (const std::size_t i : {1u, 2u}) {
    EXPECT_EQ(boxes[i].type, mtConfirmation) << i;
    EXPECT_EQ(boxes[i].text, kDiscardQuestion) << i;
  }
}

TEST_F(UsersAdmTest, ARefusedPostIsShownThenDiscardedOnRequestAndTheWindowCanBeLeft) {
  struct Case {
    const char* label;
    bool deleted;  // else another program raised alice's level to 1
    Leave how;
  };
  const Case cases[] = {{"changed, leaving the page", false, Leave::byTab},
                        {"deleted, leaving the page", true, Leave::byTab},
                        {"changed, Exit", false, Leave::byExit},
                        {"deleted, close box", true, Leave::byCloseBox}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Make();
    TTable other;
    ASSERT_NO_FATAL_FAILURE(OpenAtAlice(other, Dir()));
    const auto otherProgram = [&] {
      // Delete() returns void, so returning its result fits a lambda whose other path ends without
      // a value.
      if (c.deleted) return other.Delete();
      other.Edit();
      other.FieldByName(QStringLiteral("Access")).SetAsInteger(1);
      other.Post();
    };
    const auto boxes = Run(
        [&](QWidget* w) {
          EditWhileAnotherProgramActs(w, otherProgram, c.how);
          // With byExit and byCloseBox the last Yes has closed the window, so there is no page
          // left to check.
          if (c.how != Leave::byTab) return;  // Yes closed the window
          // The list shows what is stored.
          EXPECT_EQ(PageShown(w), "tbshtUsersList");
          EXPECT_EQ(GridNames(w), c.deleted ? QStringList({"bob"}) : QStringList({"alice", "bob"}));
          if (!c.deleted) {
            // The typed "Alicia" is gone and the other program's level 1 is shown: discarding
            // reads the record again instead of going back to the window's old copy.
            EXPECT_EQ(GridCell(w, 0, 1), "Alice Liddell");
            EXPECT_EQ(GridCell(w, 0, 4), "1");
          }
          GuiDriver::Click(w, "sbExit");
        },
        {mrOk, mrNo, mrYes});
    ExpectErrorThenTwoQuestions(boxes);
    // alice's presence must match what the other program did, and if she is there, her fields hold
    // the other program's values and not the typed ones.
    const auto stored = ReadStoredUser(Dir(), "alice");
    EXPECT_EQ(stored.has_value(), !c.deleted);
    if (stored) {
      EXPECT_EQ(stored->realName, "Alice Liddell");
      EXPECT_EQ(stored->access, 1);
    }
  }
}

TEST_F(UsersAdmTest, ARenameToAnExistingNameCanBeCorrectedOrDiscarded) {
  Make();
  const auto boxes = Run(
      [](QWidget* w) {
        // Two rounds of the same conflict. The first is kept with No and corrected to "alicia",
        // which posts without a further box. The second, on the record now named alicia, is
        // discarded with Yes, which closes the window.
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Retype(w, "DBEdit1", "bob");
        LeaveThePage(w, Leave::byTab);  // Key violation
        LeaveThePage(w, Leave::byTab);  // discard? No
        EXPECT_EQ(PageShown(w), "tbshtUsersData");
        EXPECT_EQ(ControlText(w, "DBEdit1"), "bob");
        GuiDriver::Retype(w, "DBEdit1", "alicia");
        LeaveThePage(w, Leave::byTab);  // posted
        EXPECT_EQ(PageShown(w), "tbshtUsersList");
        EXPECT_EQ(GridNames(w), QStringList({"alicia", "bob"}));
        GuiDriver::Click(w, "sbChangeData");
        GuiDriver::Retype(w, "DBEdit1", "bob");
        LeaveThePage(w, Leave::byExit);  // Key violation again
        LeaveThePage(w, Leave::byExit);  // discard? Yes: the window closes
      },
      {mrOk, mrNo, mrOk, mrYes});
  ASSERT_EQ(boxes.size(), 4u);
  for (const std::size_t i : {0u, 2u}) {
    EXPECT_EQ(boxes[i].type, mtError) << i;
    EXPECT_TRUE(boxes[i].text.contains("Key violation")) << boxes[i].text.toStdString();
  }
  for (const std::size_t i : {1u, 3u}) EXPECT_EQ(boxes[i].text, kDiscardQuestion) << i;
  // The corrected rename stays although the later one was discarded, and bob's record was not
  // overwritten by the attempts to take his name.
  EXPECT_TRUE(ReadStoredUser(Dir(), "alicia").has_value());
  EXPECT_FALSE(ReadStoredUser(Dir(), "alice").has_value());
  EXPECT_EQ(ReadStoredUser(Dir(), "bob")->realName, "Bob Builder");
}

// A pasted name holding a control character is refused with the field named, on
// leaving the page or the window; the record stays as stored until it is corrected.
TEST_F(UsersAdmTest, ANameHoldingAControlCharacterIsRefusedNamingTheField) {
  struct Case {
    const char* label;
    const char* edit;
    QString pasted;
    const char* title;
    const char* thenTo;  // a field the focus moves to before the page is left, or null
    Leave how;
  };
  // fromUtf8() is given the length 3 because "a\0b" would otherwise end at its NUL and arrive as
  // plain "a". The cases cover both edits, the three ways of leaving, and moving the focus to
  // another field first.
  const Case cases[] = {
      {"tab and SOH in the user name", "DBEdit1", QStringLiteral("x\ty\x01z"), "User Name", nullptr, Leave::byTab},
      {"NUL in the user name", "DBEdit1", QString::fromUtf8("a\0b", 3), "User Name", nullptr, Leave::byExit},
      {"NUL in the user name, then the real name", "DBEdit1", QString::fromUtf8("a\0b", 3), "User Name", "DBEdit2",
       Leave::byTab},
      {"tab, line break, ESC and DEL in the real name", "DBEdit2", QStringLiteral("A\tB\nC\x1b\x7f"), "Real Name",
       "DBEdit1", Leave::byTab},
      {"C1 in the real name", "DBEdit2", QStringLiteral("Alice\u009b"), "Real Name", nullptr, Leave::byCloseBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Make();
    const auto boxes = Run(
        [&](QWidget* w) {
          GuiDriver::Click(w, "sbChangeData");
          GuiDriver::Paste(w, c.edit, c.pasted);
          // Moving to another field raises no box; the check waits until the page or the window is
          // left.
          if (c.thenTo != nullptr) GuiDriver::Click(w, c.thenTo);
          EXPECT_EQ(ControlText(w, c.edit), c.pasted);
          LeaveThePage(w, c.how);
          EXPECT_TRUE(w->isVisible());
          EXPECT_EQ(PageShown(w), "tbshtUsersData");
          // The focus goes to the field at fault, even when thenTo had moved it elsewhere before.
          EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, c.edit));
          const auto stored = ReadStoredUser(Dir(), "alice");
          ASSERT_TRUE(stored.has_value());
          EXPECT_EQ(stored->realName, "Alice Liddell");
          GuiDriver::Retype(w, c.edit, "Alicia");
          GuiDriver::Click(w, "sbExit");
        },
        {mrOk});
    // One box for the refusal and none for the corrected text, which Exit posts directly.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The field \"%1\" holds a control character (a tab, a line break or the "
                                            "like).").arg(QLatin1String(c.title)));
    EXPECT_EQ(boxes[0].type, mtWarning);
    EXPECT_FALSE(ReadStoredUser(Dir(), c.pasted).has_value());
    // Corrected, the change is posted.
    if (QLatin1String(c.edit) == QLatin1String("DBEdit1")) {
      // Typed into the user name edit, "Alicia" becomes the record's new key, so the record is
      // looked up under it. In the real name cases the key is still alice and the field has
      // changed.
      EXPECT_TRUE(ReadStoredUser(Dir(), "Alicia").has_value());
    } else {
      EXPECT_EQ(ReadStoredUser(Dir(), "alice")->realName, "Alicia");
    }
  }
}

// Enter on a question whose Yes destroys something answers No: nothing is lost.
TEST_F(UsersAdmTest, EnterOnADestructiveQuestionKeepsEverything) {
  // `boxes` queues the answers itself, since these cases mix a key press with plain modal results,
  // which Run() cannot take. That is why the loop below sets up its own GuiDriver.
  struct Case {
    const char* label;
    QString question;
    Step step;
    std::function<void(GuiDriver&)> boxes;
  };
  // Shared by the cases because raiseAlice and the steps refer to it; the loop moves it to the new
  // directory for each case.
  TTable other;
  // Works on the current record of `other`, so OpenAtAlice() has to have placed it on alice.
  const auto raiseAlice = [&] {
    other.Edit();
    other.FieldByName(QStringLiteral("Access")).SetAsInteger(1);
    other.Post();
  };
  // Presses the key in the box instead of returning a chosen result, so the box's default button
  // decides.
  const auto enter = [](GuiDriver& d) { d.AnswerByKey(Qt::Key_Return); };
  const Case cases[] = {
      {"delete the user", "You want really eliminate user alice ?",
       [](QWidget* w) {
         GuiDriver::Click(w, "sbDeleteUser");
         EXPECT_EQ(GridNames(w), QStringList({"alice", "bob"}));
         GuiDriver::Click(w, "sbExit");
       },
       enter},
      {"discard the changes", kDiscardQuestion,
       [&](QWidget* w) {
         GuiDriver::Click(w, "sbChangeData");
         raiseAlice();
         GuiDriver::Retype(w, "DBEdit2", "Alicia");
         LeaveThePage(w, Leave::byTab);  // refused: the error
         LeaveThePage(w, Leave::byTab);  // the question
         EXPECT_EQ(PageShown(w), "tbshtUsersData");
         EXPECT_EQ(ControlText(w, "DBEdit2"), "Alicia");
         LeaveThePage(w, Leave::byExit);  // asked again: Yes closes the window
       },
       [&](GuiDriver& d) {
         // OK for the refused post, Enter for the first question, and Yes for the second, without
         // which the window could not be left with its change still pending.
         d.Answer(mrOk);
         enter(d);
         d.Answer(mrYes);
       }},
      {"cancel the password change", "You want to cancel the change of password ?",
       [](QWidget* w) {
         GuiDriver::Click(w, "sbChangeData");
         GuiDriver::Click(w, "btnChangePassword");
         GuiDriver::Type(w, "edtNovaSenha", "abc");
         // Moving to another field leaves the password edit and so brings the question. Enter
         // means No, and the focus, the open edit and its text come back.
         GuiDriver::Click(w, "DBEdit2");
         EXPECT_EQ(GuiDriver::Focused(), GuiDriver::Find(w, "edtNovaSenha"));
         EXPECT_FALSE(GuiDriver::Find(w, "edtNovaSenha")->isHidden());
         EXPECT_EQ(ControlText(w, "edtNovaSenha"), "abc");
         GuiDriver::Click(w, "sbExit");
       },
       enter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Make();
    // Still open on the previous case's directory, which Make() has just replaced. It is closed
    // before OpenAtAlice() gives it a new database name.
    other.Close();
    ASSERT_NO_FATAL_FAILURE(OpenAtAlice(other, Dir()));
    GuiDriver driver;
    driver.OnDialog(c.step);
    c.boxes(driver);
    gardix_->UsersAdm();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    EXPECT_TRUE(driver.BoxTexts().contains(c.question)) << driver.BoxTexts().join('\n').toStdString();
    EXPECT_TRUE(ReadStoredUser(Dir(), "alice").has_value());
  }
}

// The other program is a process of its own: it deletes alice when told.
const ChildScenario kOtherProgram{"usersadm-other-program", [] {
  const auto gardix = MakeGardix(ChildArgument("DIR"));  // the session learns the table password
  TTable table;
  table.SetDatabaseName(ChildArgument("DIR"));
  table.SetTableName(kTableName);
  table.Open();
  // The exit codes tell the failures apart: 2 when alice was not found, 3 when the parent sent
  // something other than "delete". The record is found before "ready" is said, so the parent
  // starts from a child already placed on alice.
  if (!table.FindKey({QStringLiteral("alice")})) return 2;
  ChildSays("ready");
  if (ChildHears() != QStringLiteral("delete")) return 3;
  table.Delete();
  // Said after Delete() has returned, so a parent that has read this line can count on the record
  // being gone.
  ChildSays("deleted");
  return 0;
}};

TEST_F(UsersAdmTest, ARecordAnotherProcessDeletedLeavesTheListAfterTheQuestion) {
  Make();
  // The name selects the ChildScenario registered under it, and DIR is the argument that scenario
  // reads with ChildArgument().
  RunningChild other("usersadm-other-program", {{"DIR", Dir()}});
  ASSERT_TRUE(other.WaitForLine("ready")) << other.Output().toStdString();
  const auto boxes = Run(
      [&](QWidget* w) {
        EditWhileAnotherProgramActs(
            w,
            [&] {
              other.Send("delete");
              // Waits for the child's confirmation before the new name is typed; otherwise the
              // window's post could run ahead of the deletion and succeed.
              ASSERT_TRUE(other.WaitForLine("deleted")) << other.Output().toStdString();
            },
            Leave::byTab);
        EXPECT_EQ(GridNames(w), QStringList({"bob"}));
        GuiDriver::Click(w, "sbExit");
      },
      {mrOk, mrNo, mrYes});
  ExpectErrorThenTwoQuestions(boxes);
  // Exit code 0 means the child went through its whole scenario, not just that its last line was
  // read.
  EXPECT_EQ(other.Finish().exitCode, 0);
  EXPECT_FALSE(ReadStoredUser(Dir(), "alice").has_value());
}

TEST_F(UsersAdmTest, TheDataPageShowsTheRecordsLevelAfterAMessageBox) {
  Make();
  Run(
      [](QWidget* w) {
        GuiDriver::Click(w, "sbChangeData");
        EXPECT_EQ(Combo(w, "cbAccessLevels").ItemIndex(), 5);
        // Level 5 is the stored one and needs no pick; level 2 is picked but not yet posted.
        // Confirming an empty password brings a message box in each round, and the level shown
        // afterwards has to be the pending one, not the stored one.
        for (const int level : {5, 2}) {
          if (level != 5) Pick(w, "cbAccessLevels", level);
          GuiDriver::Click(w, "btnChangePassword");
          GuiDriver::Click(w, "btnChangePassword");  // nothing typed: 32003
          EXPECT_EQ(Combo(w, "cbAccessLevels").ItemIndex(), level);
        }
        GuiDriver::Click(w, "sbExit");
      },
      {mrOk, mrOk});
  EXPECT_EQ(ReadStoredUser(Dir(), "alice")->access, 2);
}

// The list page names the table's policy, or how to get one; the data page shows a
// waiting or locked user, and Unlock lets him in again, with its trail row.
TEST_F(UsersAdmTest, TheWindowShowsThePolicyAndALockedUserThatUnlockFrees) {
  Make();
  Run([](QWidget* w) {
    EXPECT_EQ(Text(w, "lblAccounts"),
              "No limit on failed logins, no audit trail: gardixsetup --upgrade-table adds them.");
    GuiDriver::Click(w, "sbExit");
  });
  accounts::Policy policy;
  policy.lockout.threshold = 2;
  policy.lockout.lockAfter = 3;
  accounts::WritePolicy(Table(), policy);
  // An object apart from the component's own, like another workstation's. The window can learn of
  // these failures just through the table.
  accounts::Lockout other;
  // Three failures reach lockAfter = 3, so alice is locked and not merely waiting, as she would be
  // from the threshold of 2.
  for (int i = 0; i < 3; ++i) other.RecordFailure(Table(), QStringLiteral("alice"));
  // Places the component's table on alice, the record that Change Data then opens.
  ASSERT_TRUE(Table().FindKey({QStringLiteral("alice")}));
  const std::vector<BoxRecord> boxes = Run(
      [](QWidget* w) {
        // The test set 2 and 3; the waits of 30 s and 900 s and the password lengths come from the
        // defaults of Policy.
        EXPECT_EQ(Text(w, "lblAccounts"), "Failed logins: after 2 in a row, waits of 30 s doubling to 900 s; locked after 3.\n"
                                          "Passwords of 1 to 10 characters");
        // Finds the row by name, so the check does not depend on the list's order. The mark is the
        // tooltip of the name cell, empty for a user who is not restricted.
        const auto mark = [w](const QString& user) {
          const int row = static_cast<int>(GridNames(w).indexOf(user));
          return Grid(w).Model().index(row, 0).data(Qt::ToolTipRole).toString();
        };
        EXPECT_TRUE(mark("alice").startsWith("Locked since ")) << mark("alice").toStdString();
        EXPECT_FALSE(Grid(w).Model().index(static_cast<int>(GridNames(w).indexOf("alice")), 0)
                         .data(Qt::DecorationRole)
                         .isNull());
        EXPECT_EQ(mark("bob"), QString());
        GuiDriver::Click(w, "sbChangeData");
        EXPECT_TRUE(GuiDriver::Find(w, "btnUnlock")->isVisible());
        EXPECT_TRUE(Text(w, "lblLockState").startsWith("Locked since ")) << Text(w, "lblLockState").toStdString();
        EXPECT_TRUE(Text(w, "lblLockState").endsWith(" (3 failures)")) << Text(w, "lblLockState").toStdString();
        GuiDriver::Click(w, "btnUnlock");
        EXPECT_FALSE(GuiDriver::Find(w, "btnUnlock")->isVisible());
        EXPECT_EQ(mark("alice"), QString()) << "the list's mark goes with the lock";
        GuiDriver::Click(w, "sbExit");
      });
  EXPECT_TRUE(boxes.empty());
  // Unlocking removes the stored failures themselves, so the lock does not return with the next
  // count.
  EXPECT_TRUE(accounts::StoredFailures(Table()).empty());
  const std::vector<accounts::TrailRow> rows = accounts::ReadTrail(Table(), {});
  ASSERT_FALSE(rows.empty());
  // ReadTrail() gives the rows oldest first, so the last one is the unlock just made. The Log page
  // shows them the other way round.
  EXPECT_EQ(rows.back().event, accounts::EventName(accounts::Event::Unlocked));
  EXPECT_EQ(rows.back().subject, "alice");
}

// The Log page lists the trail newest first, and filters it by user and by event.
TEST_F(UsersAdmTest, TheLogPageListsTheTrailNewestFirstAndFiltersIt) {
  Make();
  // Written even though it holds just defaults: a table without a policy has no audit trail to
  // append to.
  accounts::WritePolicy(Table(), accounts::Policy{});
  accounts::Trail trail(TGardixInternal::TableKey(*gardix_));
  // Chosen so that both filters have something to remove: alice's row goes with the user filter,
  // and bob's accepted login goes with the event filter.
  for (const auto& [event, user] : {std::pair{accounts::Event::LoginAccepted, "alice"},
                                    {accounts::Event::LoginWrongPassword, "bob"},
                                    {accounts::Event::LoginAccepted, "bob"}})
    trail.Append(Table(), event, QString::fromLatin1(user), QString());
  Run([](QWidget* w) {
    auto* pc = static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"));
    EXPECT_EQ(pc->tabText(2), "Log");
    pc->setCurrentIndex(2);
    auto* view = static_cast<QTableView*>(GuiDriver::Find(w, "grdLog"));
    const auto column = [view](int c) {
      QStringList texts;
      for (int row = 0; row < view->model()->rowCount(); ++row) texts << view->model()->index(row, c).data().toString();
      return texts;
    };
    EXPECT_EQ(column(2), QStringList({"bob", "bob", "alice"}));
    EXPECT_EQ(column(1), QStringList({"Login accepted", "Login refused: wrong password", "Login accepted"}));
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Time");
    GuiDriver::Retype(w, "edtLogUser", "bob");
    // Retyping does not finish the edit. The signal is raised by name to apply the filter as
    // leaving the field would.
    QMetaObject::invokeMethod(GuiDriver::Find(w, "edtLogUser"), "editingFinished");
    EXPECT_EQ(column(2), QStringList({"bob", "bob"}));
    // The box's entries follow the Event values shifted by one, so the event with value n is entry
    // n + 1.
    const int wrong = 1 + static_cast<int>(accounts::Event::LoginWrongPassword);
    Combo(w, "cbLogEvent").setCurrentIndex(wrong);
    emit Combo(w, "cbLogEvent").activated(wrong);
    // The user filter is still set, so both apply together and leave bob's refused login.
    EXPECT_EQ(column(1), QStringList({"Login refused: wrong password"}));
    GuiDriver::Click(w, "sbExit");
  });
}

// Under a table's rules: New User refuses a password they refuse, saying why, and the
// password the administrator typed is to be changed at the user's first login; the data
// page disables the account (in the record, with its other changes) and sets its last day.
TEST_F(UsersAdmTest, TheAccountRulesApplyToWhatTheAdministratorTypesAndSets) {
  Make();
  accounts::Policy policy;
  policy.password = accounts::kNewTablePasswords;
  accounts::WritePolicy(Table(), policy);
  // 22 characters and no "carol" in it, so it passes the two rules that refuse the attempts before
  // it.
  const QString given = QStringLiteral("heron-over-still-water");
  GuiDriver driver;
  // Two window steps are queued. This one runs in the users window, and its click on sbNewUser
  // opens the dialog that the second one handles, so the rest of this step goes on after the user
  // has been created.
  driver.OnDialog([&](QWidget* w) {
    GuiDriver::Click(w, "sbNewUser");
    // Places the shared table on the new user, so that Change Data opens carol's record and not
    // another one.
    ASSERT_TRUE(Table().FindKey({QStringLiteral("carol")}));
    GuiDriver::Click(w, "sbChangeData");
    GuiDriver::Click(w, "chkDisabled");
    GuiDriver::Click(w, "chkValidUntil");
    static_cast<QTabWidget*>(GuiDriver::Find(w, "pc"))->setCurrentIndex(0);  // leaving the page posts
    const int row = static_cast<int>(GridNames(w).indexOf("carol"));
    EXPECT_TRUE(Grid(w).Model().index(row, 0).data(Qt::ToolTipRole).toString().contains("This account is disabled."));
    GuiDriver::Click(w, "sbExit");
  });
  driver.OnDialog([&](QWidget* d) {
    GuiDriver::Type(d, "NomeUsuario", "carol");
    GuiDriver::Type(d, "NomeReal", "Carol Shaw");
    // Seven characters, refused for the minimum of 15. The next try, "carol-shaw-heron", has 16
    // and is refused for the user name in it. The dialog stays open after a refusal, so the edits
    // are just retyped.
    GuiDriver::Type(d, "Password1", "carol12");
    GuiDriver::Type(d, "Password2", "carol12");
    GuiDriver::Click(d, "OKBtn");
    GuiDriver::Retype(d, "Password1", "carol-shaw-heron");
    GuiDriver::Retype(d, "Password2", "carol-shaw-heron");
    GuiDriver::Click(d, "OKBtn");
    GuiDriver::Retype(d, "Password1", given);
    GuiDriver::Retype(d, "Password2", given);
    GuiDriver::Click(d, "OKBtn");
  });
  // Two refusals and the message that the user was created.
  for (int box = 0; box < 3; ++box) driver.Answer(mrOk);
  gardix_->UsersAdm();
  EXPECT_TRUE(driver.AllStepsRun());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  EXPECT_EQ(driver.BoxTexts(), QStringList({"The password must have at least 15 characters.",
                                            "The password must not contain the user name.", "New user has been created"}));
  const QString stored = ReadStoredUser(Dir(), "carol")->passwordHash;
  // The disabled state is part of the stored password field, so it was posted with the record. The
  // mark to change the password and the last day are read from the account state instead.
  EXPECT_TRUE(accounts::ParsePasswordField(stored).Disabled());
  // The password was typed by an administrator, so it is marked to be changed. Ticking
  // chkValidUntil without choosing a date sets today as the last day.
  EXPECT_EQ(accounts::ReadAccountState(Table(), "carol"), (accounts::AccountState{true, QDate::currentDate()}));
  QStringList events;
  for (const accounts::TrailRow& r : accounts::ReadTrail(Table(), {})) events << r.event;
  // Oldest first. Leaving the data page once wrote two rows, one for the account state and one for
  // the disabling.
  EXPECT_EQ(events, QStringList({"user_added", "account_changed", "user_disabled"}));
}

// With a directory set, New User offers it: such a user gets no password here (the
// marker no password verifies) and is never asked to change one.
TEST_F(UsersAdmTest, LdapANewUserMaySignInWithTheDirectory) {
  Make();
  accounts::Policy policy;
  // Strict password rules are in force, so the single box at the end shows that they do not apply
  // to a user without a password here.
  policy.password = accounts::kNewTablePasswords;
  accounts::WritePolicy(Table(), policy);
  accounts::DirectorySetup directory;
  directory.settings = {QStringLiteral("ldaps://ldap.example.org"), QString(), QStringLiteral("%u@EXAMPLE.ORG"),
                        QString(), 5};
  accounts::WriteDirectory(Table(), directory);
  GuiDriver driver;
  driver.OnDialog([](QWidget* w) {
    EXPECT_TRUE(Text(w, "lblAccounts").contains("Directory: ldaps://ldap.example.org, signing in as %u@EXAMPLE.ORG"));
    GuiDriver::Click(w, "sbNewUser");
    GuiDriver::Click(w, "sbExit");
  });
  driver.OnDialog([](QWidget* d) {
    GuiDriver::Type(d, "NomeUsuario", "dora");
    // Choosing the directory disables the password edit, and OK is accepted with nothing typed in
    // it.
    GuiDriver::Click(d, "chkDirectory");
    EXPECT_FALSE(GuiDriver::Find(d, "Password1")->isEnabled());
    GuiDriver::Click(d, "OKBtn");
  });
  driver.Answer(mrOk);
  gardix_->UsersAdm();
  EXPECT_TRUE(driver.AllStepsRun());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  EXPECT_EQ(driver.BoxTexts(), QStringList{"New user has been created"});
  // The field holds the fixed marker instead of a hash, which is how the record says that the
  // directory checks this user.
  EXPECT_EQ(ReadStoredUser(Dir(), "dora")->passwordHash, accounts::DirectoryPasswordField());
  EXPECT_FALSE(accounts::ReadAccountState(Table(), "dora").mustChange);
}

}  // namespace
}  // namespace gardix::test
