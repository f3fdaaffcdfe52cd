// Data access through TTable: orders, filters, searches, editing, paging, notifications.
#include <QSignalSpy>
#include <algorithm>
#include <optional>
#include <utility>

#include "DbTestTables.h"
#include "platform/db/file/Collation.h"
#include "common/TableKey.h"
#include "platform/db/DataSource.h"
#include "platform/db/file/Sql.h"

namespace gardix::test {
namespace {

using db::TDataSetState;

// Puts the same table operations to the file store and the server store and expects the same
// records, states and error codes from both. TableData fills PEOPLE with seven people and opens
// table_ on it before a test starts; All and Backwards then walk the open table, so an order or
// filter can be checked in both directions. Tests declared with TEST_P run once per store. The two
// about the kept record count open the file with an SQL connection of their own and so concern
// files alone. The paging tests fill larger tables and work out the expected order themselves.
const QString kName = QStringLiteral("Name");
const QString kReal = QStringLiteral("Real");
const QString kLevel = QStringLiteral("Level");
const QString kId = QStringLiteral("Id");

// Names differing in letter case and real names with accents, some without a level.
const QList<Person> kPeople{
    {"ann", "Ann Smith", 3}, {"Ann", "ábaco", 5},    {"bob", "Bola", 3},   {"carl", "Émile", 1},
    {"dave", "émile", {}},   {"master", "Master", -1}, {"Master", "O'Neil", 9},
};

class TableData : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // Without this, a skipped or failed base SetUp would be followed by an attempt to open a table
    // nobody made.
    if (Stopped()) return;
    // Ids follow the order of entry: ann gets 1 and Master, the last, gets 7, so the next insert
    // gets 8.
    Fill("PEOPLE", kPeople);
    Bind(table_, Dir(), QStringLiteral("PEOPLE"));
    table_.Open();
  }
  // Reads the field's present value, which during an edit or insert is the typed one and not yet
  // the stored one.
  QString Current(const QString& field = kName) { return table_.FieldByName(field).AsString(); }
  // Moves the current record, as does Backwards, so a test that cares about its position must
  // search again afterwards.
  QStringList All(const QString& field = kName) {
    table_.First();
    return Walk(table_, field);
  }
  QStringList Backwards() {
    QStringList out;
    // Prepending turns the backward walk into forward order, so both walks compare with one list.
    // Bof becomes true when Prior finds nothing before the first record, not on reaching it;
    // otherwise that record would be missing here.
    for (table_.Last(); !table_.Bof(); table_.Prior()) out.prepend(Current());
    return out;
  }

  db::TTable table_;
};

// Every case runs on both stores.
using TableDataTest = OnEachStore<TableData>;
INSTANTIATE_TEST_SUITE_P(Stores, TableDataTest, ::testing::Values(Store::File, Store::Server), StoreName);

TEST_P(TableDataTest, EachOrderFollowsItsIndexBothWays) {
  struct Case {
    QString order;
    QStringList names;
  };
  // Traced for "Level;Name": dave has no level, master has -1, carl 1, ann and bob 3, Ann 5,
  // Master 9. Under "Real", carl and dave have equal keys and stay in order of entry.
  const QList<Case> cases{
      // primary: case-sensitive, byte order
      {"", {"Ann", "Master", "ann", "bob", "carl", "dave", "master"}},
      {"name", {"Ann", "Master", "ann", "bob", "carl", "dave", "master"}},
      // case-insensitive, accents after their letter: ábaco < Ann Smith < Bola < Émile = émile < Master < O'Neil
      {"Real", {"Ann", "ann", "bob", "carl", "dave", "master", "Master"}},
      // no level first; equal levels by name ignoring case
      {"Level;Name", {"dave", "master", "carl", "ann", "bob", "Ann", "Master"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.toStdString());
    table_.SetIndexFieldNames(c.order);
    EXPECT_EQ(All(), c.names);
    EXPECT_EQ(Backwards(), c.names);
  }
}

TEST_P(TableDataTest, BofAndEofFollowTheMoves) {
  table_.First();
  EXPECT_TRUE(table_.Bof());
  EXPECT_FALSE(table_.Eof());
  // There is nothing before the first record, so the position stays and Bof stays true.
  table_.Prior();
  EXPECT_TRUE(table_.Bof());
  EXPECT_EQ(Current(), "Ann");
  table_.Next();
  EXPECT_FALSE(table_.Bof());
  // Last sets Eof at once, although a record is current; the Next after it changes neither.
  table_.Last();
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(Current(), "master");
  table_.Next();
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(Current(), "master");
  EXPECT_FALSE(table_.IsEmpty());
}

TEST_P(TableDataTest, OrderSwitchKeepsTheCurrentRecord) {
  ASSERT_TRUE(table_.FindKey({"bob"}));
  // The last spelling shows that letter case and blanks around the semicolon do not count.
  for (const char* order : {"Real", "Level;Name", "", "LEVEL ; name"}) {
    table_.SetIndexFieldNames(QString::fromLatin1(order));
    EXPECT_EQ(Current(), "bob") << order;
  }
  // By real name the order is Ann, ann, bob, carl and so on: one step on from bob gives carl, two
  // steps back give ann.
  table_.SetIndexFieldNames(QStringLiteral("Real"));
  table_.Next();
  EXPECT_EQ(Current(), "carl");
  table_.Prior();
  table_.Prior();
  EXPECT_EQ(Current(), "ann");
}

TEST_P(TableDataTest, AnOrderNoIndexServesIsRefusedAndTheOldStays) {
  table_.SetIndexFieldNames(QStringLiteral("Real"));
  // Finds bob, whose real name is "Bola", because this index ignores letter case.
  ASSERT_TRUE(table_.FindKey({"bola"}));
  // The list must be exactly that of an index: "Level" is merely the start of "Level;Name", and
  // "Real;Name" goes on past "Real". Both are refused.
  for (const char* order : {"Secret", "Level", "Name;Level", "Id", "Nope", "Real;Name"}) {
    EXPECT_EQ(EngineCode([&] { table_.SetIndexFieldNames(QString::fromLatin1(order)); }), db::DBIERR_NOSUCHINDEX)
        << order;
    EXPECT_EQ(table_.IndexFieldNames(), "Real");
    EXPECT_EQ(Current(), "bob");
  }
  table_.Close();
  // On a closed table the name is taken as it stands, so the error comes from Open and the table
  // stays closed.
  table_.SetIndexFieldNames(QStringLiteral("Secret"));  // checked when the table opens
  EXPECT_EQ(EngineCode([&] { table_.Open(); }), db::DBIERR_NOSUCHINDEX);
  EXPECT_FALSE(table_.Active());
}

TEST_P(TableDataTest, FindKeyMatchesExactlyOnTheCurrentOrder) {
  struct Case {
    QString order;
    QList<QVariant> key;
    std::optional<QString> found;  // the name of the record found
  };
  // A key may give fewer values than the order has fields: {3} finds ann, the first record of
  // level 3. An empty QVariant finds the record without a level, unlike = in SQL, where NULL
  // equals nothing.
  const QList<Case> cases{
      {"Name", {"ann"}, "ann"},
      {"Name", {"Ann"}, "Ann"},
      {"Name", {"ANN"}, std::nullopt},  // the primary index counts letter case
      {"Name", {"an"}, std::nullopt},   // no prefix match
      {"Name", {"anne"}, std::nullopt},
      {"Real", {"ANN SMITH"}, "ann"},
      {"Real", {"ÁBACO"}, "Ann"},
      {"Real", {"ÉMILE"}, "carl"},  // the first of two equal keys
      {"Real", {"emile"}, std::nullopt},  // accents count
      {"Level;Name", {3}, "ann"},
      {"Level;Name", {3, "BOB"}, "bob"},
      {"Level;Name", {5, "ann"}, "Ann"},
      {"Level;Name", {QVariant(), "DAVE"}, "dave"},
      {"Level;Name", {4}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.order + " " + c.key.front().toString()).toStdString());
    table_.SetIndexFieldNames(c.order);
    // A known starting place, so that a failed search can be seen to have left the position alone.
    table_.Last();
    const QString last = Current();
    const bool found = table_.FindKey(c.key);
    EXPECT_EQ(found, c.found.has_value());
    EXPECT_EQ(Current(), c.found.value_or(last)) << "a failed search does not move";
  }
  // The order is still "Level;Name" from the last case, so three values are one too many; no value
  // at all is refused as well.
  EXPECT_THROW(table_.FindKey({3, "bob", 1}), db::EDatabaseError);
  EXPECT_THROW(table_.FindKey({}), db::EDatabaseError);
}

TEST_P(TableDataTest, FilterHidesRecordsFromEveryReaderAndTheCount) {
  struct Case {
    QString filter;
    QStringList names;  // in name order
  };
  // Texts compare exactly, even where the index ignores case: 'émile' finds dave but not carl, who
  // is "Émile". In [Name] > 'b' the capitals of Ann and Master sort before small letters, so both
  // drop out. dave has no level and is missing from [Level] <> 3, since a comparison with NULL is
  // not true. A fraction may be compared with the integer field: between 2.5 and 4 lies level 3.
  const QList<Case> filters{
      {"[Name]<>'master'", {"Ann", "Master", "ann", "bob", "carl", "dave"}},
      {"[name] = 'Master'", {"Master"}},
      {"[Level] >= 3 AND [Level] <= 5", {"Ann", "ann", "bob"}},
      {"[Level] = 1 OR [Name] = 'ann'", {"ann", "carl"}},
      {"([Level] = 1 OR [Level] = 3) AND [Real] <> 'Bola'", {"ann", "carl"}},
      {"[Level] < 0 or [Level] > 8 and [Name] <> 'Master'", {"master"}},
      {"[Real] = 'O''Neil'", {"Master"}},
      {"[Name] > 'b'", {"bob", "carl", "dave", "master"}},
      {"[Real] = 'émile'", {"dave"}},
      {"[Level] = -1", {"master"}},
      {"[Level] > 2.5 AND [Level] < 4", {"ann", "bob"}},
      {"[Level] <> 3", {"Ann", "Master", "carl", "master"}},
      {"[Name] <> 'master' AND [Level] <> 3", {"Ann", "Master", "carl"}},
      {"[Real] <> 'émile' AND [Name] <> 'bob'", {"Ann", "Master", "ann", "carl", "master"}},
  };
  for (const Case& c : filters) {
    SCOPED_TRACE(c.filter.toStdString());
    table_.SetFilter(c.filter);
    table_.SetFiltered(true);
    EXPECT_EQ(All(), c.names);
    EXPECT_EQ(Backwards(), c.names);
    // The count is of the records that pass the filter, not of the whole table.
    EXPECT_EQ(table_.RecordCount(), c.names.size());
    // The filter must also hold when another index supplies the records. Both lists are sorted
    // because the question here is which records come, not in what order.
    table_.SetIndexFieldNames(QStringLiteral("Real"));
    QStringList byReal = All();
    std::sort(byReal.begin(), byReal.end());
    QStringList expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(byReal, expected);
    // Returns to name order, which the next case's expected list assumes.
    table_.SetIndexFieldNames(QString());
    table_.SetFiltered(false);
  }
  table_.SetFilter(QStringLiteral("[Name]<>'master'"));
  table_.SetFiltered(true);
  // A hidden record cannot be found, though it is there. Master, which differs in letter case,
  // passes the filter and can.
  EXPECT_FALSE(table_.FindKey({"master"}));
  EXPECT_TRUE(table_.FindKey({"Master"}));
  table_.SetFiltered(false);
  EXPECT_EQ(table_.RecordCount(), kPeople.size());
  EXPECT_TRUE(table_.FindKey({"master"}));
}

TEST_P(TableDataTest, BadFiltersAreRefusedAndTheOldFilterStays) {
  // Leaves ann and bob visible. That count of 2, seen again after each refusal, shows that the old
  // filter is still in force and not just its text.
  table_.SetFilter(QStringLiteral("[Level] = 3"));
  table_.SetFiltered(true);
  // Among these are an unknown field, an unclosed quote, a text for a number, a dangling AND,
  // uneven brackets and unsupported operators. A value on the left of the comparison is refused
  // too.
  for (const char* bad : {"Name = 'x'", "[Nope] = 1", "[Name] == 'x'", "[Name] = 'x", "[Name] = x",
                          "[Level] = 'abc'", "[Name] = 'a' AND", "([Name] = 'a'", "[Name] = 'a')",
                          "[Name] = 'a' XOR [Name] = 'b'", "[Name] LIKE 'a%'", "[Name] = 'a'; DROP TABLE records",
                          "[Name", "[Name] 'a'", "'a' = [Name]", "[Name] = 'a' [Real] = 'b'"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(table_.SetFilter(QString::fromLatin1(bad)), db::EDatabaseError);
    EXPECT_EQ(table_.Filter(), "[Level] = 3");
    EXPECT_EQ(table_.RecordCount(), 2);
  }
  // A refusal quotes only the start of a long filter, and of a long text in it.
  const QString longText = QStringLiteral("'") + QString(1 << 20, QLatin1Char('x')) + QStringLiteral("'");
  // Over a million characters, placed in turn after a complete comparison, as the value for a
  // number field and as a field name, since each place leads to its own refusal.
  for (const QString& huge : {QStringLiteral("[Name] = 'a' ") + longText, QStringLiteral("[Level] = ") + longText,
                              QStringLiteral("[") + QString(1 << 20, QLatin1Char('n')) + QStringLiteral("] = 1")}) {
    try {
      table_.SetFilter(huge);
      ADD_FAILURE() << "a bad filter was taken";
    } catch (const db::EDatabaseError& e) {
      EXPECT_LT(e.Message().size(), 400) << e.Message().left(400).toStdString();
    }
  }
  table_.SetFiltered(false);
  table_.SetFilter(QStringLiteral("[Name] = "));  // not checked while the filter is off
  // Turning the filter on is what checks the text here. The failure leaves it off, so all records
  // stay visible.
  EXPECT_THROW(table_.SetFiltered(true), db::EDatabaseError);
  EXPECT_FALSE(table_.Filtered());
  EXPECT_EQ(table_.RecordCount(), kPeople.size());
}

TEST_P(TableDataTest, FilterNestingHasALimit) {
  // nested(2) gives "(([Level] = 3))".
  const auto nested = [](int depth) {
    return QString(depth, QLatin1Char('(')) + QStringLiteral("[Level] = 3") + QString(depth, QLatin1Char(')'));
  };
  // Turned on first, since a filter's text is not checked while filtering is off.
  table_.SetFiltered(true);
  table_.SetFilter(nested(64));
  EXPECT_EQ(table_.RecordCount(), 2);
  // 65 is the first depth beyond the limit; 17500 makes sure that a very deep filter gets the same
  // ordinary error.
  for (const int depth : {65, 17500}) {
    SCOPED_TRACE(depth);
    try {
      table_.SetFilter(nested(depth));
      ADD_FAILURE() << "accepted";
    } catch (const db::EDatabaseError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("64 levels"))) << e.Message().toStdString();
    }
    EXPECT_EQ(table_.Filter(), nested(64));
  }
}

TEST_P(TableDataTest, InsertNumbersTheRecordAndCutsLongTexts) {
  const int before = table_.RecordCount();
  table_.Insert();
  // The table numbers this field itself, even while the record is being inserted.
  EXPECT_THROW(table_.FieldByName(kId).SetAsInteger(99), db::EDatabaseError);
  // The limit is ten characters, not bytes: each of these takes two bytes in UTF-8. The cut
  // happens when the value is set, so it already shows before Post.
  table_.FieldByName(kName).SetAsString(QStringLiteral("éééééééééééé"));  // 12 characters
  // The text ends at the zero character, so "hidden" is dropped.
  table_.FieldByName(kReal).SetAsString(QStringLiteral("cut").append(QChar(0)).append("hidden"));
  table_.FieldByName(kLevel).SetAsString(QStringLiteral(" 7 "));
  EXPECT_EQ(Current(), QStringLiteral("éééééééééé"));
  // A refused value leaves the earlier one in place: after both failures the field still holds 7,
  // read from " 7 ".
  EXPECT_THROW(table_.FieldByName(kLevel).SetAsString(QStringLiteral("seven")), db::EDatabaseError);
  // This is 2 to the power of 32, beyond a 32-bit integer; it must be refused, not wrapped round
  // to 0.
  EXPECT_THROW(table_.FieldByName(kLevel).SetAsString(QStringLiteral("4294967296")), db::EDatabaseError);
  table_.Post();
  EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Current(), QStringLiteral("éééééééééé")) << "the posted record is current";
  EXPECT_EQ(Current(kReal), "cut");
  EXPECT_EQ(table_.FieldByName(kLevel).AsInteger(), 7);
  // Seven people were filled in, so this record gets 8 and the next insert 9.
  EXPECT_EQ(table_.FieldByName(kId).AsInteger(), kPeople.size() + 1);
  EXPECT_EQ(table_.RecordCount(), before + 1);

  table_.Insert();
  table_.FieldByName(kName).SetAsString(QStringLiteral("zed"));
  table_.Post();
  EXPECT_EQ(table_.FieldByName(kId).AsInteger(), kPeople.size() + 2);
  // AsInteger gives 0 for a missing level as well, so IsNull is the way to tell it from a stored
  // 0.
  EXPECT_TRUE(table_.FieldByName(kLevel).IsNull());
  EXPECT_EQ(table_.FieldByName(kLevel).AsInteger(), 0);
}

TEST_P(TableDataTest, FieldsAreWrittenOnlyInEditOrInsertState) {
  EXPECT_THROW(table_.FieldByName(kReal).SetAsString(QStringLiteral("x")), db::EDatabaseError);
  EXPECT_THROW(table_.FieldByName(QStringLiteral("Nope")), db::EDatabaseError);
  // FindField answers an unknown name with a null pointer, where FieldByName throws.
  EXPECT_EQ(table_.FindField(QStringLiteral("nope")), nullptr);
  // The same object for either spelling: field names ignore letter case.
  EXPECT_EQ(&table_.FieldByName(QStringLiteral("real")), &table_.FieldByName(kReal));
  // With no edit or insert going on there is nothing to post.
  EXPECT_THROW(table_.Post(), db::EDatabaseError);
  EXPECT_EQ(table_.FieldByName(kName).Size(), 10);
  EXPECT_EQ(table_.FieldByName(kLevel).DataType(), db::TFieldType::ftInteger);
  EXPECT_EQ(table_.FieldByName(kId).DataType(), db::TFieldType::ftAutoInc);
}

TEST_P(TableDataTest, KeyViolationKeepsTheStateAndTheTypedValues) {
  table_.Insert();
  table_.FieldByName(kName).SetAsString(QStringLiteral("ann"));
  table_.FieldByName(kReal).SetAsString(QStringLiteral("Second Ann"));
  EXPECT_EQ(EngineCode([&] { table_.Post(); }), db::DBIERR_KEYVIOL);
  // The record stays in insert state with what was typed, so a caller can correct the name and
  // post again, or cancel.
  EXPECT_EQ(table_.State(), TDataSetState::dsInsert);
  EXPECT_EQ(Current(), "ann");
  EXPECT_EQ(Current(kReal), "Second Ann");
  table_.Cancel();
  EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(table_.RecordCount(), kPeople.size());

  ASSERT_TRUE(table_.FindKey({"bob"}));
  table_.Edit();
  // The same rule for an edit. Cancel then brings back the stored name, as nothing was written.
  table_.FieldByName(kName).SetAsString(QStringLiteral("carl"));
  EXPECT_EQ(EngineCode([&] { table_.Post(); }), db::DBIERR_KEYVIOL);
  EXPECT_EQ(table_.State(), TDataSetState::dsEdit);
  EXPECT_EQ(Current(), "carl");
  table_.Cancel();
  EXPECT_EQ(Current(), "bob");
}

TEST_P(TableDataTest, EditPostCancelAndDelete) {
  ASSERT_TRUE(table_.FindKey({"bob"}));
  table_.Edit();
  table_.FieldByName(kReal).SetAsString(QStringLiteral("Changed"));
  table_.Cancel();
  EXPECT_EQ(Current(kReal), "Bola");

  table_.Edit();
  table_.FieldByName(kName).SetAsString(QStringLiteral("zoe"));  // moves to the end of the order
  table_.Post();
  EXPECT_EQ(Current(), "zoe");
  table_.Next();
  EXPECT_TRUE(table_.Eof());
  EXPECT_FALSE(table_.FindKey({"bob"}));

  ASSERT_TRUE(table_.FindKey({"carl"}));
  // The order is now Ann, Master, ann, carl, dave, master, zoe, so dave moves up. Deleting zoe at
  // the end leaves nothing after it, and master becomes current.
  table_.Delete();
  EXPECT_EQ(Current(), "dave") << "the next record becomes current";
  table_.Last();
  table_.Delete();
  EXPECT_EQ(Current(), "master") << "after the last one, the one before";
  EXPECT_EQ(table_.RecordCount(), kPeople.size() - 2);

  table_.Insert();
  table_.Delete();  // cancels the insert
  EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(table_.RecordCount(), kPeople.size() - 2);

  // Moving posts a changed record.
  table_.First();
  // First stands on Ann, and Next has to write this change before it leaves the record.
  table_.Edit();
  table_.FieldByName(kReal).SetAsString(QStringLiteral("Moved"));
  table_.Next();
  EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
  // Searches for the record again, so the value comes from the table and not from the abandoned
  // edit.
  ASSERT_TRUE(table_.FindKey({"Ann"}));
  EXPECT_EQ(Current(kReal), "Moved");
}

TEST_P(TableDataTest, EditOnAnEmptyTableInserts) {
  // No one has level 42, so the filter makes the table look empty while its records remain.
  table_.SetFilter(QStringLiteral("[Level] = 42"));
  table_.SetFiltered(true);
  EXPECT_TRUE(table_.IsEmpty());
  EXPECT_TRUE(table_.Bof() && table_.Eof());
  // There is no record to edit, so the state becomes insert; after Cancel the table is empty again
  // and Delete has nothing to work on.
  table_.Edit();
  EXPECT_EQ(table_.State(), TDataSetState::dsInsert);
  table_.Cancel();
  EXPECT_THROW(table_.Delete(), db::EDatabaseError);
}

TEST_P(TableDataTest, DataSourcesHearOfMovesStatesAndPosts) {
  db::TDataSource source;
  source.SetDataSet(&table_);
  QSignalSpy data(&source, &db::TDataSource::DataChange);
  QSignalSpy state(&source, &db::TDataSource::StateChange);
  // A control puts its pending text into the field when the post asks for it.
  QObject::connect(&source, &db::TDataSource::UpdateData,
                   [&] { table_.FieldByName(kReal).SetAsString(QStringLiteral("From control")); });

  // A move is announced as changed data; Edit and Post, which follow, are announced as changed
  // states.
  table_.Next();
  EXPECT_EQ(data.count(), 1);
  table_.Edit();
  EXPECT_EQ(state.count(), 1);
  // Post asks for pending text before it writes, so the lambda's value is what gets stored.
  table_.Post();
  EXPECT_EQ(state.count(), 2);
  EXPECT_EQ(Current(kReal), "From control");

  data.clear();
  state.clear();
  table_.DisableControls();
  // Disabling is counted: two calls need two calls of EnableControls.
  table_.DisableControls();
  table_.Last();
  table_.Edit();
  table_.Cancel();
  // One call is still outstanding, so the move, the edit and the cancel have told nobody anything.
  table_.EnableControls();
  EXPECT_EQ(data.count(), 0);
  // Begun while the controls are still disabled; the second EnableControls then reports it.
  table_.Edit();
  table_.EnableControls();
  EXPECT_EQ(data.count(), 1) << "enabling again tells the controls to show the record";
  // Edit, Cancel and Edit happened unheard, yet one signal is enough: the sources last knew browse
  // and the state is now edit.
  EXPECT_EQ(state.count(), 1);
  table_.Close();
  // How many times a close reports changed data is left open; the change of state is reported
  // once.
  EXPECT_GE(data.count(), 2);
  EXPECT_EQ(state.count(), 2);
}

TEST_P(TableDataTest, ClosedTablesAndDatabasesBehave) {
  // The name cannot change while the table is open.
  EXPECT_THROW(table_.SetTableName(QStringLiteral("OTHER")), db::EDatabaseError);
  table_.Close();
  EXPECT_FALSE(table_.Active());
  EXPECT_THROW(table_.RecordCount(), db::EDatabaseError);
  EXPECT_THROW(table_.First(), db::EDatabaseError);
  // A closed table is at both ends, so a loop that runs until Eof stops at once instead of
  // failing.
  EXPECT_TRUE(table_.Eof() && table_.Bof());

  // A registered database serves its tables (connected as needed); disconnecting it closes them.
  database_.Close();
  database_.SetDatabaseName(QStringLiteral("dbPeopleTest"));
  db::TTable named;
  // Written in other letters than the registered name: database names ignore case.
  named.SetDatabaseName(QStringLiteral("DBPEOPLETEST"));
  named.SetTableName(QStringLiteral("PEOPLE"));
  named.Open();
  EXPECT_TRUE(database_.Connected());
  EXPECT_THROW(database_.SetDatabaseName(QStringLiteral("renamed")), db::EDatabaseError) << "only while disconnected";
  // Counts the table opened through the registered name. table_ is not among them, as the database
  // was closed before.
  EXPECT_EQ(database_.DataSetCount(), 1);
  // For a server table the path is a description with table name and URI, for a file the real
  // path.
  EXPECT_EQ(named.FilePath(), OnServer() ? QStringLiteral("table \"PEOPLE\" at ") + uri_ : PathOf("PEOPLE.DB"));
  database_.Close();
  EXPECT_FALSE(named.Active());
  EXPECT_EQ(database_.DataSetCount(), 0);
}

// A file nobody may write; on the server, a role that may only read the table.
TEST_P(TableDataTest, AReadOnlyTableIsReadButNotWritten) {
  // Closed first so that the reopening below works under the reduced rights.
  table_.Close();
  const QString file = PathOf("PEOPLE.DB");
  const auto permissions = QFile::permissions(file);
  if (OnServer()) {
    cluster_->Exec(adminUri_, QStringLiteral("GRANT SELECT ON \"PEOPLE\" TO ") + PgCluster::kReadOnlyRole);
    db::Session().AddPassword(QByteArray::fromStdString(TableKey(PgCluster::kReadOnlyPassword)));
    Bind(table_, cluster_->UriAs(uri_, QLatin1String(PgCluster::kReadOnlyRole)), QStringLiteral("PEOPLE"));
  } else {
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  table_.Open();
  EXPECT_EQ(table_.RecordCount(), kPeople.size());
  // Edit itself is allowed; the refusal comes when Post tries to write.
  table_.Edit();
  table_.FieldByName(kReal).SetAsString(QStringLiteral("no"));
  EXPECT_EQ(EngineCode([&] { table_.Post(); }), db::DBIERR_NOTSUFFTABLERIGHTS);
  // A refused post leaves the edit open, as a key violation does, so it has to be cancelled before
  // the delete is tried.
  EXPECT_EQ(table_.State(), TDataSetState::dsEdit);
  table_.Cancel();
  EXPECT_EQ(EngineCode([&] { table_.Delete(); }), db::DBIERR_NOTSUFFTABLERIGHTS);
  QFile::setPermissions(file, permissions);
}

TEST_P(TableDataTest, AliasesNameDirectories) {
  db::Session().AddStandardAlias(QStringLiteral("PEOPLEDIR"), Dir());
  db::TTable t;
  t.SetDatabaseName(QStringLiteral("peopledir"));
  t.SetTableName(QStringLiteral("PEOPLE"));
  t.Open();
  EXPECT_EQ(t.RecordCount(), kPeople.size());
  t.Close();
  db::Session().DeleteAlias(QStringLiteral("PEOPLEDIR"));
  EXPECT_FALSE(db::Session().IsAlias(QStringLiteral("PEOPLEDIR")));
  // The alias is looked up again at each opening. With it gone, "peopledir" leads to no directory
  // that holds the table.
  EXPECT_EQ(EngineCode([&] { t.Open(); }), db::DBIERR_NOSUCHTABLE);
}

// The record count the file keeps, and count(*), read in one snapshot.
std::pair<qint64, qint64> KeptAndCounted(const QString& path, const QByteArray& key = {}) {
  db::sql::Connection conn(path, SQLITE_OPEN_READONLY, key);
  conn.Exec(QStringLiteral("BEGIN"));
  // The transaction makes both reads see one state of the file, so a write in between cannot make
  // them differ.
  const std::pair<qint64, qint64> both{conn.Scalar(QStringLiteral("SELECT n FROM gardix_count")),
                                       conn.Scalar(QStringLiteral("SELECT count(*) FROM records"))};
  conn.Exec(QStringLiteral("COMMIT"));
  return both;
}

// The pair expected when the kept count agrees with the records: Both(7) is {7, 7}.
std::pair<qint64, qint64> Both(qint64 n) { return {n, n}; }

void RebuildPeople(db::TDatabase& database) {
  db::CRTblDesc d = PeopleDesc("PEOPLE");
  // No new field list is given: the table is rebuilt with the fields and records it has.
  d.iFldCount = 0;
  // A failed ASSERT returns from this function alone; the calling test goes on to its own checks.
  ASSERT_EQ(db::DbiDoRestructure(database.Handle(), 1, d, nullptr, nullptr, nullptr, false), db::DBIERR_NONE);
}

TEST_F(TableData, TheKeptCountFollowsWritesRebuildsAndKeyChanges) {
  const QString path = PathOf(QStringLiteral("PEOPLE.DB"));
  EXPECT_EQ(KeptAndCounted(path), Both(kPeople.size()));
  ASSERT_TRUE(table_.FindKey({"bob"}));
  table_.Delete();
  Add(table_, {"eve", "Eve", 2});
  Add(table_, {"fay", "Fay", 2});
  // Seven people, less bob, plus eve and fay, make eight.
  EXPECT_EQ(KeptAndCounted(path), Both(kPeople.size() + 1));
  table_.Close();
  RebuildPeople(database_);
  EXPECT_EQ(KeptAndCounted(path), Both(kPeople.size() + 1));
  // The length is given because the key has a zero byte in the middle, where a plain C string
  // would end. The count is then read with the new key, so it must have survived the encryption.
  const QByteArray key("k\0y", 3);
  ASSERT_EQ(db::DbiChangeTableKey(database_.Handle(), "PEOPLE", {}, key), db::DBIERR_NONE);
  EXPECT_EQ(KeptAndCounted(path, key), Both(kPeople.size() + 1));
}

// A table made before the count was kept, or rebuilt by a program that drops its
// triggers, is counted by its records until a rebuild keeps the count again.
TEST_F(TableData, ATableWithoutAKeptCountInForceIsCountedByItsRecords) {
  const QString path = PathOf(QStringLiteral("PEOPLE.DB"));
  // The second case has a count but nothing that keeps it up to date, so 1000 must not be
  // believed. In the third the triggers are in place, but a number below zero cannot be a count.
  const QList<QPair<const char*, QStringList>> cases{
      {"made before the count",
       {"DROP TRIGGER gardix_count_insert", "DROP TRIGGER gardix_count_delete", "DROP TABLE gardix_count"}},
      {"triggers gone, count wrong",
       {"DROP TRIGGER gardix_count_insert", "DROP TRIGGER gardix_count_delete", "UPDATE gardix_count SET n = 1000"}},
      {"count below zero", {"UPDATE gardix_count SET n = -5"}},
  };
  table_.Close();
  for (const auto& [what, statements] : cases) {
    SCOPED_TRACE(what);
    {
      db::sql::Connection raw(path, SQLITE_OPEN_READWRITE, {});
      for (const QString& sql : statements) raw.Exec(sql);
    }
    db::TTable t;
    Bind(t, Dir(), QStringLiteral("PEOPLE"));
    t.Open();
    EXPECT_EQ(t.RecordCount(), kPeople.size());
    Add(t, {"zed", "Zed", 1});
    t.SetFilter(QStringLiteral("[Name]<>'master'"));
    t.SetFiltered(true);
    // zed makes eight records and the filter hides master, which leaves seven.
    EXPECT_EQ(t.RecordCount(), kPeople.size());
    ASSERT_TRUE(t.FindKey({"zed"}));
    // Takes zed out again, so the next case also starts from seven people.
    t.Delete();
    t.Close();
    // The rebuild also restores what the case removed; the next case's DROP TRIGGER statements
    // would fail if the triggers were missing.
    RebuildPeople(database_);
    EXPECT_EQ(KeptAndCounted(path), Both(kPeople.size()));
  }
}

// Many records in pages: every order reads the same records forwards and backwards,
// also when a search starts the reading in the middle.
using PagingTest = OnEachStore<TableTest>;
INSTANTIATE_TEST_SUITE_P(Stores, PagingTest, ::testing::Values(Store::File, Store::Server), StoreName);

TEST_P(PagingTest, LongTablesReadInOrderAcrossPages) {
  QList<Person> people;
  for (int i = 0; i < 300; ++i) {
    // Every eleventh record has no level; the others have 0 to 6.
    const QVariant level = i % 11 == 0 ? QVariant() : QVariant(i % 7);
    // The number is different in all 300 names, since 7919 and 1000 share no factor: record 1 is
    // U919, record 2 is u838. The changing first letter shows up an order that counts letter case.
    people << Person{QStringLiteral("%1u%2").arg(i % 2 ? "U" : "u").arg(i * 7919 % 1000, 3, 10, QLatin1Char('0')),
                     QStringLiteral("r%1").arg(i % 13), level};
  }
  Fill("MANY", people);
  struct Keyed {
    QVariant level;
    QString name;
    int id;
  };
  std::vector<Keyed> expected;
  for (int i = 0; i < people.size(); ++i) expected.push_back({people[i].level, people[i].name, i + 1});
  std::sort(expected.begin(), expected.end(), [](const Keyed& a, const Keyed& b) {
    // -1000 stands for a missing level and lies below all the real ones, so those records sort
    // first.
    const int la = a.level.isNull() ? -1000 : a.level.toInt();
    const int lb = b.level.isNull() ? -1000 : b.level.toInt();
    if (la != lb) return la < lb;
    const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
    return byName != 0 ? byName < 0 : a.id < b.id;
  });
  QStringList names;
  for (const Keyed& k : expected) names << k.name;

  db::TTable t;
  Bind(t, Dir(), QStringLiteral("MANY"));
  t.SetIndexFieldNames(QStringLiteral("Level;Name"));
  t.Open();
  EXPECT_EQ(Walk(t, kName), names);
  QStringList back;
  for (t.Last(); !t.Bof(); t.Prior()) back.prepend(t.FieldByName(kName).AsString());
  EXPECT_EQ(back, names);

  // From a record in the middle, over more than a page back and on.
  const int middle = 150;
  // Level and name together pick out one record, so the search lands exactly on the one expected.
  ASSERT_TRUE(t.FindKey({expected[middle].level, expected[middle].name}));
  // Walks from record 150 down to 11, and the second loop from 150 up to 289, so neither reaches
  // an end of the table.
  for (int i = middle; i > middle - 140; --i) {
    ASSERT_EQ(t.FieldByName(kName).AsString(), names[i]) << i;
    t.Prior();
  }
  // The walk back has left the middle, so the search is made again.
  ASSERT_TRUE(t.FindKey({expected[middle].level, expected[middle].name}));
  for (int i = middle; i < middle + 140; ++i) {
    ASSERT_EQ(t.FieldByName(kName).AsString(), names[i]) << i;
    t.Next();
  }
  EXPECT_EQ(t.RecordCount(), 300);
  t.SetFilter(QStringLiteral("[Level] = 3"));
  t.SetFiltered(true);
  // Counted from the source data: 43 of the 300 have i % 7 equal to 3, and 4 of those have no
  // level because 11 divides i, so 39 remain.
  const auto threes = std::count_if(expected.begin(), expected.end(),
                                    [](const Keyed& k) { return !k.level.isNull() && k.level.toInt() == 3; });
  EXPECT_EQ(t.RecordCount(), threes);
  QStringList allThrees;
  for (int i = 0; i < threes; ++i) allThrees << QStringLiteral("3");
  EXPECT_EQ(Walk(t, kLevel), allThrees);
}

// The case-insensitive order of accented Latin text is the collation's on both stores;
// records of equal keys keep the order of entry.
TEST_P(PagingTest, CaseInsensitiveOrderIsTheCollationsOnBothStores) {
  const QStringList reals{"ábaco", "Abacaxi", "abacate", "Ábaco", "ÁBACO", "Émile", "emile", "Eve", "Øre", "ole",
                          "Ole", "Ölaf", "olaf", "Zoë", "zoe", "Zoe", "ça", "Ca", "cb", "Straße", "strasse",
                          "naïve", "naive", "Nave", "Ünter", "unter", "Ñandú", "nandu", "ångström", "Angstrom",
                          "x y", "x-y", "xy", "", "São Paulo", "sao paulo", "Æther", "aether", "Œuvre", "oeuvre"};
  QList<Person> people;
  // Names u00 to u39 keep the primary key distinct, so real names that are equal without case can
  // stand side by side.
  for (int i = 0; i < reals.size(); ++i) people << Person{QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0')), reals[i], 1};
  Fill("ACCENTS", people);
  QStringList expected = reals;
  // The sort is stable, so ábaco, Ábaco and ÁBACO, which compare equal, stay in order of entry.
  // Using the program's own comparison here means the server must follow it too, not the order of
  // its own locale.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const QString& a, const QString& b) { return db::CompareCaseInsensitive(a, b) < 0; });
  db::TTable t;
  Bind(t, Dir(), QStringLiteral("ACCENTS"));
  t.SetIndexFieldNames(kReal);
  t.Open();
  EXPECT_EQ(Walk(t, kReal), expected);
  ASSERT_TRUE(t.FindKey({QStringLiteral("ÉMILE")}));
  EXPECT_EQ(t.FieldByName(kReal).AsString(), "Émile") << "the first of the equal keys";
  ASSERT_TRUE(t.FindKey({QStringLiteral("ÅNGSTRÖM")}));
  // A blank at the end counts: "angstrom " does not match "Angstrom".
  EXPECT_FALSE(t.FindKey({QStringLiteral("angstrom ")}));
}

}  // namespace
}  // namespace gardix::test
