// An encrypted table file that is damaged: the right password hears that the file is
// damaged, never that the password is wrong, and a refused open changes nothing.
#include <QFile>
#include <functional>
#include <optional>

#include "DbTestTables.h"
#include "common/TableKey.h"
#include "support/ScopedSetting.h"

namespace gardix::test {
namespace {

const QByteArray kRight("right key");
const QByteArray kWrong("wrong key");

// DamagedOrNotThisPassword stands for files on which no password can be checked; it shares its
// error code with Damaged and differs in the wording of the detail.
enum class Cause { Opens, Damaged, DamagedOrNotThisPassword, WrongPassword };

// `found` matters for the two damage causes only; Check does not look at it for Opens and
// WrongPassword.
struct Expected {
  Cause cause;
  QString found;  // in the error's detail
};

// `bytes` is the whole content of the damaged file; `right` and `wrong` are what each password
// must be told about it.
struct Damage {
  std::string what;
  QByteArray bytes;
  Expected right;
  Expected wrong;
};

// A table in a given file: its right key, its orders and how many records it holds.
struct Source {
  const char* what;
  QString table;
  QByteArray key;
  QStringList orders;
  int records;
  int pageSize;
};

// Works on its own copy, so the caller's intact bytes can be used for the next damage. The range
// from `at` to `at + length` must lie inside the array.
QByteArray Overwritten(QByteArray bytes, int at, int length, char with) {
  for (int i = at; i < at + length; ++i) bytes[i] = with;
  return bytes;
}

// Inverting all bits makes each byte in the range differ from what it was, which a fixed value
// could not promise for encrypted data.
QByteArray Flipped(QByteArray bytes, int at, int length) {
  for (int i = at; i < at + length; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  return bytes;
}

class DamagedTableTest : public TableTest {
 protected:
  struct Outcome {
    db::DBIResult code = db::DBIERR_NONE;
    QString detail;
    int records = 0;
  };

  // Opens the table with `key` alone and reads every record in every order.
  Outcome OpenAndRead(const Source& source, const QByteArray& key) {
    // Any password left in the session would be there for the open as well, and a run with the
    // wrong key could then succeed through the right one.
    db::Session().RemoveAllPasswords();
    db::Session().AddPassword(key);
    Outcome out;
    try {
      // Declared inside the try so that the table is closed again before Check compares the file's
      // bytes.
      db::TTable t;
      Bind(t, Dir(), source.table);
      t.Open();
      out.records = t.RecordCount();
      for (const QString& order : source.orders) {
        t.SetIndexFieldNames(order);
        // The loop body is empty on purpose: moving through the records is what makes the engine
        // read the pages, and each order brings in its own index.
        for (t.First(); !t.Eof(); t.Next()) {
        }
      }
    } catch (const db::EDBEngineError& e) {
      out.code = e.ErrorCode();
      out.detail = e.Detail();
    }
    return out;
  }

  void Write(const QString& table, const QByteArray& bytes) {
    // The file is closed, and its buffer written out, when the function returns, so the open that
    // follows sees all the bytes.
    QFile f(PathOf(table + QStringLiteral(".DB")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  void Check(const Source& source, const Damage& d, const QByteArray& key, const Expected& expected) {
    SCOPED_TRACE(std::string(source.what) + ", " + d.what + (key == source.key ? ", right password" : ", wrong password"));
    // The file is written anew for each password, so the outcome with one key cannot depend on
    // what the open with the other key did.
    Write(source.table, d.bytes);
    const Outcome out = OpenAndRead(source, key);
    switch (expected.cause) {
      case Cause::Opens:
        EXPECT_EQ(out.code, db::DBIERR_NONE) << out.detail.toStdString();
        EXPECT_EQ(out.records, source.records);
        break;
      case Cause::Damaged:
        EXPECT_EQ(out.code, db::DBIERR_HEADERCORRUPT) << out.detail.toStdString();
        EXPECT_TRUE(out.detail.contains(QStringLiteral(" is damaged: ") + expected.found)) << out.detail.toStdString();
        break;
      case Cause::DamagedOrNotThisPassword:
        EXPECT_EQ(out.code, db::DBIERR_HEADERCORRUPT) << out.detail.toStdString();
        EXPECT_TRUE(out.detail.contains(QStringLiteral(" is damaged, or not this password: ")) &&
                    out.detail.contains(expected.found))
            << out.detail.toStdString();
        break;
      case Cause::WrongPassword:
        EXPECT_EQ(out.code, db::DBIERR_INVALIDPASSWORD) << out.detail.toStdString();
        EXPECT_TRUE(out.detail.contains(QStringLiteral("the table password does not open it")))
            << out.detail.toStdString();
        break;
    }
    // Compared in all cases, including the intact file that opens and is read through: opening an
    // older format must not convert it either.
    EXPECT_TRUE(FileBytes(PathOf(source.table + QStringLiteral(".DB"))) == d.bytes) << "the open changed the file";
  }
};

// Cuts and overwrites after the first page: the right password finds damage, and a
// wrong one is still wrong (the file shows nothing else without its key). Where the
// first page is gone, no password can be checked, and the error says both.
TEST_F(DamagedTableTest, DamageIsToldApartFromAWrongPassword) {
  // Enough records to fill at least eight pages, which is checked further down, so that the cuts
  // and overwrites past page 1 hit something.
  constexpr int kPeople = 300;
  QList<Person> many;
  for (int i = 0; i < kPeople; ++i)
    many << Person{QStringLiteral("u%1").arg(i, 4, 10, QLatin1Char('0')),
                   QStringLiteral("Real name of user number %1 here").arg(i), i % 7};
  Fill("PEOPLE", many, kRight);
  const QByteArray current = FileBytes(PathOf("PEOPLE.DB"));

  QFile fixture(QStringLiteral(GARDIX_TEST_DATA_DIR "/sqlcipher3/USERS.DB"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray version3 = fixture.readAll();

  const Source sources[] = {
      {"current format", QStringLiteral("PEOPLE"), kRight, {"Name", "Real", "Level;Name"}, kPeople, 4096},
      {"SQLCipher 3 format", QStringLiteral("USERS"), QByteArray::fromStdString(TableKey("tabela-v3")),
       {"User Name", "Real Name", "Access;User Name"}, 4, 1024},
  };
  const Expected wrong{Cause::WrongPassword, {}};
  const QString header = QStringLiteral("the file is shorter than its header says");
  for (const Source& source : sources) {
    // Optional so that it is set up for the older table alone, and local to the loop so that it
    // ends with this source.
    std::optional<RealKeyDerivation> realKeys;  // the older table was made outside the tests
    if (source.table != QStringLiteral("PEOPLE")) realKeys.emplace();
    const QByteArray intact = source.table == QStringLiteral("PEOPLE") ? current : version3;
    const int size = static_cast<int>(intact.size());
    const int page = source.pageSize;
    const int pages = size / page;
    ASSERT_GE(pages, 8) << source.what << ": too few pages for cuts past page 1 to hit records";
    // Rounded down to a page boundary: nine pages of 4096 give 4 * 4096 = 16384. A cut here leaves
    // whole pages, while the cut at half + 100 ends inside the page after it, number half / page +
    // 1.
    const int half = pages / 2 * page;
    const Expected notThisPassword{Cause::DamagedOrNotThisPassword,
                                   QStringLiteral("the start of the file does not look encrypted")};
    // Grown past one page and cut to the exact size where it is used, so the pages behind it keep
    // their places.
    QByteArray text;
    while (text.size() < page) text += "USERS TABLE, a line of text\n";

    // The answer to a wrong password depends on the page size. Two pages of 4096 bytes still show
    // that the password is wrong; two of 1024 make 2048 bytes, less than the 4096 compared with
    // here, and the error has to name both causes. In the flipped case the offset (pages - 2) *
    // page counts from zero, so with eight pages it lies in page 7, which is pages - 1.
    std::vector<Damage> damages{
        {"intact", intact, {Cause::Opens, {}}, wrong},
        {"the last page cut off", intact.left(size - page), {Cause::Damaged, header}, wrong},
        {"cut to half", intact.left(half), {Cause::Damaged, header}, wrong},
        {"cut to two pages", intact.left(2 * page), {Cause::Damaged, header},
         2 * page < 4096 ? Expected{Cause::DamagedOrNotThisPassword, QStringLiteral("shorter than one page")} : wrong},
        {"cut inside a page", intact.left(half + 100),
         {Cause::Damaged, QStringLiteral("the file ends inside page %1").arg(half / page + 1)},
         {Cause::DamagedOrNotThisPassword, QStringLiteral("it ends inside a page")}},
        {"its last 100 bytes cut off", intact.left(size - 100),
         {Cause::Damaged, QStringLiteral("the file ends inside page %1").arg(pages)},
         {Cause::DamagedOrNotThisPassword, QStringLiteral("it ends inside a page")}},
        // Pages of 1024 bytes: page 2 is still at the start of the file.
        {"page 2 overwritten with zeros", Overwritten(intact, page, page, '\0'),
         {Cause::Damaged, QStringLiteral("page 2 fails its check")}, page < 4096 ? notThisPassword : wrong},
        {"a later page with bytes flipped", Flipped(intact, (pages - 2) * page + page / 2, 64),
         {Cause::Damaged, QStringLiteral("page %1 fails its check").arg(pages - 1)}, wrong},
        {"the first page overwritten with zeros", Overwritten(intact, 0, page, '\0'), notThisPassword,
         notThisPassword},
        {"the first page overwritten with text", text.left(page) + intact.mid(page), notThisPassword,
         notThisPassword},
        {"shorter than one page", intact.left(page / 2 + 100),
         {Cause::DamagedOrNotThisPassword, QStringLiteral("shorter than one page")},
         {Cause::DamagedOrNotThisPassword, QStringLiteral("shorter than one page")}},
    };
    for (const Damage& d : damages) {
      Check(source, d, source.key, d.right);
      Check(source, d, kWrong, d.wrong);
    }
  }
}

// A key change or an upgrade of a damaged file is refused as damage before anything is
// written: the file stays byte for byte and no journal is left beside it.
TEST_F(DamagedTableTest, AKeyChangeOrUpgradeOfADamagedFileIsRefusedAsDamage) {
  QList<Person> many;
  for (int i = 0; i < 200; ++i) many << Person{QStringLiteral("u%1").arg(i), QStringLiteral("Real name %1").arg(i), 1};
  Fill("PEOPLE", many, kRight);
  const QByteArray intact = FileBytes(PathOf("PEOPLE.DB"));
  const int page = 4096;
  const int pages = static_cast<int>(intact.size()) / page;
  // One damage near the start and one in the last page: an operation that began to write before it
  // had checked the whole file would get past the second.
  const std::pair<const char*, QByteArray> damages[] = {
      {"page 2 overwritten", Overwritten(intact, page, page, '\x5a')},
      {"the last page with bytes flipped", Flipped(intact, (pages - 1) * page + 100, 64)},
  };
  // Kept as functions so that each can run after the damaged file has been written afresh, once
  // for each kind of damage.
  const std::pair<const char*, std::function<db::DBIResult()>> operations[] = {
      {"another key", [&] { return db::DbiChangeTableKey(database_.Handle(), "PEOPLE", kRight, kWrong); }},
      {"no key", [&] { return db::DbiChangeTableKey(database_.Handle(), "PEOPLE", kRight, {}); }},
      {"upgrade", [&] {
         bool upgraded = false;
         return db::DbiUpgradeTable(database_.Handle(), "PEOPLE", kRight, upgraded);
       }},
  };
  for (const auto& [what, bytes] : damages) {
    for (const auto& [operation, run] : operations) {
      SCOPED_TRACE(std::string(what) + ", " + operation);
      Write(QStringLiteral("PEOPLE"), bytes);
      const db::DBIResult result = run();
      EXPECT_EQ(result, db::DBIERR_HEADERCORRUPT);
      EXPECT_TRUE(FileBytes(PathOf("PEOPLE.DB")) == bytes) << "the refused run changed the file";
      // SQLite keeps its rollback journal beside the database under this name, and one left behind
      // could be played back into the file at the next open.
      EXPECT_FALSE(QFile::exists(PathOf("PEOPLE.DB-journal")));
    }
  }
}

}  // namespace
}  // namespace gardix::test
