/*
 * Tests the table-bound controls (grid, edit, navigator) over a filled 200-row table, then the
 * plain combo box, page control, speed button and the exception handler on their own. In the bound
 * tests a change enters at one end, through the table, the data source or a widget, and the check
 * reads the other end: model cells, edit text, button states or the table's current record. The
 * fixture opens the table and links it to the data source before a test body runs, so a control
 * shows data as soon as it is given that source. Painting tests compare images with what stock Qt
 * draws from the same content.
 */
#include "platform/ui/DBControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

#include "platform/core/QtCompat.h"
#include "platform/db/DbTestTables.h"
#include "platform/db/RowWindow.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "testing/GuiDriver.h"

namespace gardix::test {
namespace {

using platform::db::RowWindow;
using platform::db::TDataSetState;
using platform::db::TDataSource;
using platform::db::TTable;
using namespace platform::ui;

constexpr int kPeople = 200;  // a bit over three pages

// Names in entry order; the other orders differ from it (real names run backwards,
// levels repeat and some are missing).
QList<Person> ManyPeople() {
  // The tests rely on this data by number. Three-digit padding makes text order equal entry order,
  // so u100 is row 100. Row 0 is u000, R999 with no level; row 7 also has no level; row 8 is u008,
  // R991, level 3.
  QList<Person> people;
  for (int i = 0; i < kPeople; ++i) {
    people.append({QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("R%1").arg(999 - i),
                   i % 7 == 0 ? QVariant() : QVariant(i % 5)});
  }
  return people;
}

// Gives each test its own filled table, open on u000. source_ is declared after table_ and so is
// destroyed first, while the data set it refers to still exists; the controls are locals of the
// test bodies and go before both.
class DBControlsTest : public TableTest {
 protected:
  // The rows are written before the table is opened, and the source is linked last, so a control
  // bound in a test meets an open table with all its records.
  void SetUp() override {
    TableTest::SetUp();
    Fill("PEOPLE", ManyPeople());
    Bind(table_, Dir(), QStringLiteral("PEOPLE"));
    table_.Open();
    source_.SetDataSet(&table_);
  }

  // Asks the table, not a control, which record is current, so it can confirm that a move made in
  // a widget reached the data.
  QString Name() { return table_.FieldByName(QStringLiteral("Name")).AsString(); }

  // Goes through the model as a view does. For a row that does not exist the result is expected to
  // be an empty string, which the closed-table test depends on.
  static QString Cell(TDBGrid& grid, int row, int column = 0) {
    return grid.Model().index(row, column).data().toString();
  }

  TTable table_;
  TDataSource source_;
};

TEST_F(DBControlsTest, GridShowsEveryOrderForwardsAndBackwardsWithinItsPages) {
  TDBGrid grid(nullptr, "Grid");
  grid.SetColumns({{QStringLiteral("Name"), 80, QStringLiteral("N")}});
  grid.SetDataSource(&source_);
  // One grid serves all three orders, so rows kept from the previous order must not show up in the
  // next. By Real the walk starts at u199, whose R800 is the lowest; by Level;Name equal levels
  // are settled by the name.
  for (const QString& order : {QString(), QStringLiteral("Real"), QStringLiteral("Level;Name")}) {
    SCOPED_TRACE(order.toStdString());
    table_.SetIndexFieldNames(order);
    table_.First();
    // The expected list comes from stepping through the table itself, so the grid is held to the
    // table's own order, including where it puts the missing levels.
    const QStringList expected = Walk(table_, QStringLiteral("Name"));
    ASSERT_EQ(grid.Model().rowCount(), kPeople);
    // Backwards first: the pages are read from the end and then by key before them.
    QStringList backwards;
    // Prepending while going up from row 199 leaves the list in top-down order, ready to compare
    // with the walk.
    for (int row = kPeople - 1; row >= 0; --row) backwards.prepend(Cell(grid, row));
    EXPECT_EQ(backwards, expected);
    QStringList forwards;
    // Same rows in the other direction, right after the pass that ended at row 0, so pages given
    // up on the way must be read again correctly.
    for (int row = 0; row < kPeople; ++row) forwards << Cell(grid, row);
    EXPECT_EQ(forwards, expected);
    // Two full passes over the rows must not leave more pages in memory than the window's limit.
    EXPECT_LE(grid.Model().PagesKept(), RowWindow::kMaxPages);
  }
}

TEST_F(DBControlsTest, GridMarksTheCurrentRecordWhereverTheTableMoves) {
  TDBGrid grid(nullptr, "Grid");
  grid.SetColumns({{QStringLiteral("Name"), 80, QStringLiteral("N")}});
  grid.SetDataSource(&source_);
  // Finds the row whose vertical header has any text, or -1 if none has. It asks for all 200
  // headers before the page count is checked below, so answering a header must not pull in the
  // pages of every row.
  const auto indicatorRow = [&] {
    int marked = -1;
    for (int row = 0; row < grid.Model().rowCount(); ++row) {
      if (!grid.Model().headerData(row, Qt::Vertical, Qt::DisplayRole).toString().isEmpty()) marked = row;
    }
    return marked;
  };
  table_.Last();
  EXPECT_EQ(grid.currentIndex().row(), kPeople - 1);
  EXPECT_EQ(indicatorRow(), kPeople - 1);
  EXPECT_LE(grid.Model().PagesKept(), 2u);  // the last record costs about one page
  // One step back from row 199 gives 198, close to what has just been read, unlike the key search
  // that follows.
  table_.Prior();
  EXPECT_EQ(grid.currentIndex().row(), kPeople - 2);
  // Far from every page read so far: the position is counted on the index.
  ASSERT_TRUE(table_.FindKey({QStringLiteral("u100")}));
  EXPECT_EQ(grid.currentIndex().row(), 100);
  // The row number and the cell are checked separately: a right count with the wrong page behind
  // it would pass the first check and fail here.
  EXPECT_EQ(Cell(grid, grid.currentIndex().row()), "u100");
  table_.First();
  EXPECT_EQ(grid.currentIndex().row(), 0);
}

// The grid shows what its source holds now: nothing while the table is closed or the
// source has none, every record again once it is back.
TEST_F(DBControlsTest, GridEmptiesWhileItsTableIsClosedOrGoneAndFillsAgain) {
  TDBGrid grid(nullptr, "Grid");
  grid.SetColumns({{QStringLiteral("Name"), 80, QStringLiteral("N")}});
  grid.SetDataSource(&source_);
  // Every time the table comes back it stands on its first record, hence current row 0. With
  // nothing to show the current index is invalid, and its row reads as -1.
  const auto expectShown = [&](int rows, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(grid.Model().rowCount(), rows);
    EXPECT_EQ(grid.currentIndex().row(), rows > 0 ? 0 : -1);
    EXPECT_EQ(Cell(grid, 0), rows > 0 ? "u000" : "");
  };
  expectShown(kPeople, "bound");
  table_.Close();
  expectShown(0, "closed");
  table_.Open();
  expectShown(kPeople, "opened again");
  // The table stays open here and just the link is cut, so the grid has to follow its source and
  // not the table's open state alone.
  source_.SetDataSet(nullptr);
  expectShown(0, "no table");
  source_.SetDataSet(&table_);
  expectShown(kPeople, "the table again");
}

TEST_F(DBControlsTest, MovingInTheGridMovesTheTableAndAFilterShrinksIt) {
  TDBGrid grid(nullptr, "Grid");
  grid.SetColumns({{QStringLiteral("Name"), 80, QStringLiteral("N")}, {QStringLiteral("Level"), 40, QStringLiteral("L")}});
  grid.SetDataSource(&source_);
  // Column 1 is chosen so that a move made in a column other than the first also moves the table.
  grid.setCurrentIndex(grid.Model().index(150, 1));
  EXPECT_EQ(Name(), "u150");
  table_.SetFilter(QStringLiteral("[Level]=2"));
  // The current record u150 has level 0 and so drops out of the filter. Of the 200 records 34
  // match: 40 have i % 5 == 2, but six of those (7, 42, 77, 112, 147, 182) have no level.
  table_.SetFiltered(true);
  EXPECT_EQ(grid.Model().rowCount(), table_.RecordCount());
  for (int row = 0; row < grid.Model().rowCount(); ++row) ASSERT_EQ(Cell(grid, row, 1), "2") << row;
}

// The grid lays its cells' text out once and keeps it; what it paints must still be
// what Qt's own delegate paints, at any column width, selected or not, after a change.
TEST_F(DBControlsTest, GridCellsLookAsQtPaintsThem) {
  TDBGrid grid(nullptr, "Grid");
  grid.SetColumns({{QStringLiteral("Real"), 90, QStringLiteral("R")}, {QStringLiteral("Secret"), 90, QStringLiteral("S")}});
  grid.SetDataSource(&source_);
  grid.resize(320, 160);
  // Each value asks for a different text layout: too long for its column, mixed directions,
  // letters with combining marks, short, empty, and several kinds of line break and tab. They go
  // into the first eight records, one each.
  const QStringList secrets{QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$") + QString(90, QLatin1Char('k')),
                            QString(40, QChar(0x05E9)) + QStringLiteral(" abc"),  // right to left, then left to right
                            QStringLiteral("e\u0301").repeated(60), QStringLiteral("short"), QString(),
                            QStringLiteral("two\nlines"), QStringLiteral("tab\there\r\nand a long second line"),
                            QStringLiteral("para\u2029graph")};
  for (const QString& secret : secrets) {
    table_.Edit();
    table_.FieldByName(QStringLiteral("Secret")).SetAsString(secret);
    table_.Post();
    table_.Next();
  }
  // Back to the top, so that the first comparison has the first row current.
  table_.First();
  QAbstractItemDelegate* ours = grid.itemDelegate();
  QStyledItemDelegate qts;
  // Draws the cells with the given delegate and returns the picture. Only the viewport is grabbed,
  // so headers and frame play no part. The view does not own its delegates, which is why they can
  // be swapped freely.
  const auto painted = [&](QAbstractItemDelegate* delegate) {
    grid.setItemDelegate(delegate);
    return grid.viewport()->grab().toImage();
  };
  const auto compare = [&](const char* what) {
    SCOPED_TRACE(what);
    const QImage mine = painted(ours);
    EXPECT_TRUE(mine == painted(&qts));
    // The grid's own delegate goes back in after each comparison, so the changes made between
    // comparisons happen with it installed and must reach whatever it keeps.
    grid.setItemDelegate(ours);
  };
  compare("as opened");
  // From far too narrow for the text to wider than the whole 320-pixel grid. Text laid out for one
  // width must not be reused where another width would cut it differently.
  for (const int width : {8, 40, 150, 600}) {
    grid.setColumnWidth(1, width);
    compare(("Secret column " + std::to_string(width) + " wide").c_str());
  }
  table_.Edit();
  table_.FieldByName(QStringLiteral("Real")).SetAsString(QStringLiteral("Changed"));
  table_.Post();
  // Moving on leaves the changed row unselected and selects the second, so the new text and both
  // selection states are compared in one picture.
  table_.Next();
  compare("after a change, another row selected");
}

// The grid keeps its titles' widths between fits: a new title, font or style must
// still widen a column to its whole title at the next fit.
TEST_F(DBControlsTest, ColumnsStayAsWideAsTheirTitlesWhateverChanges) {
  TDBGrid grid(nullptr, "Grid");
  // Ten pixels is less than either title needs, so a column that simply kept its given width would
  // fail.
  grid.SetColumns({{QStringLiteral("Name"), 10, QStringLiteral("N")}, {QStringLiteral("Real"), 10, QStringLiteral("R")}});
  grid.SetDataSource(&source_);
  grid.resize(900, 160);
  grid.show();  // a hidden grid gets its resizes only when shown
  QHeaderView& header = *grid.horizontalHeader();
  // The header's own size hint, computed from the current title, font and style, is the least
  // width allowed. A wider column passes.
  const auto expectWhole = [&](const char* after) {
    for (int c = 0; c < 2; ++c) EXPECT_GE(grid.columnWidth(c), header.sectionSizeHint(c)) << after << ", column " << c;
  };
  grid.SetColumnTitle(1, QStringLiteral("A much longer title than before"));
  expectWhole("a longer title");
  QFont big = header.font();
  big.setPointSize(big.pointSize() * 3);
  header.setFont(big);
  // A resize to the same size would send no event, so each fit is provoked by one more pixel: 900,
  // 901, 902.
  grid.resize(901, 160);
  expectWhole("a larger font");
  const std::unique_ptr<QStyle> wide(QStyleFactory::create(QStringLiteral("Windows")));
  ASSERT_TRUE(wide);
  grid.setStyle(wide.get());
  // Qt does not hand a widget's style down to its children, so the header needs the call as well.
  header.setStyle(wide.get());
  grid.resize(902, 160);
  expectWhole("another style");
}

TEST_F(DBControlsTest, EveryBoundControlFollowsAPostAndADelete) {
  TDBGrid grid1(nullptr, "Grid1");
  TDBGrid grid2(nullptr, "Grid2");
  TDBEdit edit(nullptr, "Edit", 0, 0, 80, 21);
  // Three controls share one source, so a notice that reached just the first or last of them would
  // be caught.
  for (TDBGrid* g : {&grid1, &grid2}) {
    g->SetColumns({{QStringLiteral("Real"), 80, QStringLiteral("R")}});
    g->SetDataSource(&source_);
  }
  edit.SetDataSource(&source_, QStringLiteral("Real"));
  table_.Edit();
  // The change is made on the table and touches no control, so the controls can learn of it solely
  // through the source.
  table_.FieldByName(QStringLiteral("Real")).SetAsString(QStringLiteral("Changed"));
  table_.Post();
  for (TDBGrid* g : {&grid1, &grid2}) EXPECT_EQ(Cell(*g, 0), "Changed") << g->objectName().toStdString();
  EXPECT_EQ(edit.text(), "Changed");
  // Deleting u000 makes u001 the current record, whose Real is R998 (999 - 1). The grids must drop
  // a row and the edit must move to the new record.
  table_.Delete();
  for (TDBGrid* g : {&grid1, &grid2}) {
    EXPECT_EQ(g->Model().rowCount(), kPeople - 1);
    EXPECT_EQ(Cell(*g, 0), "R998");
  }
  EXPECT_EQ(edit.text(), "R998");
}

TEST_F(DBControlsTest, NavigatorDisablesWhatCannotMove) {
  TDBNavigator nav(nullptr, "Nav", 0, 0, 136, 24);
  nav.SetDataSource(&source_);
  // Gives one digit per button in the order First, Prior, Next, Last: "0011" on the first record
  // means that just the two forward moves are possible.
  const auto enabled = [&] {
    QString out;
    for (const char* name : {"First", "Prior", "Next", "Last"})
      out += nav.findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled() ? '1' : '0';
    return out;
  };
  EXPECT_EQ(enabled(), "0011");
  // Qt ignores click() on a disabled button, so the move to u001 also shows that Next was really
  // enabled.
  nav.findChild<QToolButton*>(QStringLiteral("Next"))->click();
  EXPECT_EQ(Name(), "u001");
  EXPECT_EQ(enabled(), "1111");
  nav.findChild<QToolButton*>(QStringLiteral("Last"))->click();
  EXPECT_EQ(enabled(), "1100");
  // No record has this name, so the table is empty and there is nowhere to go in either direction.
  table_.SetFilter(QStringLiteral("[Name]='nobody'"));
  table_.SetFiltered(true);
  EXPECT_EQ(enabled(), "0000");
}

TEST_F(DBControlsTest, EditTakesNoMoreThanTheFieldAndTypingEditsTheRecord) {
  TDBEdit edit(nullptr, "Edit", 0, 0, 80, 21);
  edit.SetDataSource(&source_, QStringLiteral("Name"));
  // The limit is taken from the bound field; nothing in the test sets it.
  EXPECT_EQ(edit.maxLength(), 10);
  EXPECT_EQ(edit.text(), "u000");
  edit.show();
  edit.setFocus();
  // Twelve keys are sent after the four characters of u000. Six fit into the ten allowed, so
  // "ghijkl" is dropped. The first key must also put the table into edit state, as no Edit() is
  // called.
  QTest::keyClicks(&edit, QStringLiteral("abcdefghijkl"));
  EXPECT_EQ(table_.State(), TDataSetState::dsEdit);
  EXPECT_EQ(edit.text(), "u000abcdef");
  // A change of another field leaves the text typed here.
  table_.FieldByName(QStringLiteral("Real")).SetAsString(QStringLiteral("x"));
  EXPECT_EQ(edit.text(), "u000abcdef");
  table_.Post();
  // Finding the record by its new key shows that Post stored the typed text, not just that the
  // edit displays it.
  EXPECT_TRUE(table_.FindKey({QStringLiteral("u000abcdef")}));
}

TEST(StdControlsTest, ComboPickRunsClickThenChangeAndKeyDownComesFirst) {
  TComboBox combo(nullptr, "Combo", 0, 0, 100);
  combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  combo.SetItemIndex(-1);
  EXPECT_EQ(combo.ItemIndex(), -1);
  QStringList journal;
  combo.OnClick = [&] { journal << "click " + QString::number(combo.ItemIndex()); };
  combo.OnChange = [&] { journal << "change " + QString::number(combo.ItemIndex()); };
  // Every handler logs the index it sees. Key 0 shows that OnKeyDown runs before the selection
  // moves, click 1 and change 1 that the others run after. Setting key to 0 swallows it, so Up
  // leaves item 1 selected and logs nothing more.
  combo.OnKeyDown = [&](int& key, Qt::KeyboardModifiers) {
    journal << "key " + QString::number(combo.ItemIndex());
    if (key == Qt::Key_Up) key = 0;
  };
  // The handlers are already attached and the index really goes from -1 to 0, so the empty journal
  // means that setting it in code is silent.
  combo.SetItemIndex(0);
  EXPECT_TRUE(journal.isEmpty());  // a change by code is no pick
  QTest::keyClick(&combo, Qt::Key_Down);
  QTest::keyClick(&combo, Qt::Key_Up);
  EXPECT_EQ(journal, QStringList({"key 0", "click 1", "change 1", "key 1"}));
  EXPECT_EQ(combo.ItemIndex(), 1);
}

TEST(StdControlsTest, PageChangeByTheUserOnlyRaisesOnChange) {
  TPageControl pages(nullptr, "pc");
  auto* one = new TTabSheet("One", QStringLiteral("One"));
  auto* two = new TTabSheet("Two", QStringLiteral("Two"));
  pages.AddPage(one);
  pages.AddPage(two);
  int changes = 0;
  pages.OnChange = [&] { ++changes; };
  // A real change from page one to page two, yet made in code, so the counter must stay at 0.
  pages.SetActivePage(two);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(pages.ActivePage(), two);
  pages.tabBar()->setCurrentIndex(0);  // as a click on the tab does
  EXPECT_EQ(changes, 1);
  // The caption is set on the sheet, and the page control has to carry it over to the tab.
  one->SetCaption(QStringLiteral("First"));
  EXPECT_EQ(pages.tabText(0), "First");
}

// The page control paints its frame its own way; it must look as Qt paints it, whole
// or in part, whatever opaque controls its pages hold.
TEST(StdControlsTest, PageControlLooksAsQtPaintsIt) {
  // Builds the same pages in either widget through the common base class, so differences in the
  // pictures come from painting alone.
  const auto fill = [](QTabWidget& pages, int opaque) {
    pages.resize(300, 220);
    for (const char* caption : {"One", "Two"}) {
      auto* page = new TTabSheet(caption, QString::fromLatin1(caption));
      for (int i = 0; i < opaque; ++i) {
        auto* patch = new QFrame(page);
        patch->setAutoFillBackground(true);
        // Five patches to a row, 50 pixels apart, rows 40 apart. Widths of 30, 40 and 50 let
        // neighbours touch but not overlap; number 19 lands at (210, 130) and is 40 wide.
        patch->setGeometry(10 + (i % 5) * 50, 10 + (i / 5) * 40, 30 + i % 3 * 10, 20);
      }
      pages.addTab(page, page->Caption());
    }
  };
  const struct {
    const char* what;
    int opaque;
    QRect part;
  } cases[] = {{"empty pages", 0, {}},
               {"one opaque control", 1, {}},
               {"many opaque controls", 20, {}},
               {"a part across the frame", 3, {0, 60, 120, 80}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPageControl ours(nullptr, "pc");
    QTabWidget qts;
    fill(ours, c.opaque);
    fill(qts, c.opaque);
    ours.show();  // Qt lays its pages out only then
    qts.show();
    // A null rectangle in the table stands for the whole widget. The partial case starts at the
    // left edge, so it cuts through the frame.
    const QRect part = c.part.isNull() ? ours.rect() : c.part;
    EXPECT_TRUE(ours.grab(part).toImage() == qts.grab(part).toImage());
  }
}

TEST(StdControlsTest, SpeedButtonNeverTakesTheFocus) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* button = new TSpeedButton(&window, "sb", 0, 30, 103, 22, QStringLiteral("Go"));
  window.show();
  // Qt reports a focus widget just for the active window, so without this the precondition below
  // would fail.
  platform::core::SetActiveWindow(&window);
  edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

// The return value tells whether the action ran through: false once an exception was caught and
// shown, true otherwise. The second call must add no box, so the count stays at one.
TEST(HandleExceptionTest, AnErrorBecomesOneErrorBoxWithItsText) {
  GuiDriver driver;
  driver.Answer(mrOk);
  EXPECT_FALSE(HandleException([] { throw platform::db::EDatabaseError(QStringLiteral("record changed")); }));
  EXPECT_TRUE(HandleException([] {}));
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].type, mtError);
  EXPECT_EQ(driver.Boxes()[0].text, "record changed");
  EXPECT_TRUE(driver.Errors().isEmpty());
}

}  // namespace
}  // namespace gardix::test
