#pragma once
// Tables for the engine and data-access tests: a users-like table (five fields,
// three indexes) made by the engine in a temporary directory, or in a database of
// the test cluster for the server store.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Engine.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "support/PgCluster.h"

namespace gardix::test {

namespace db = platform::db;

inline db::FLDDesc Field(const char* name, std::uint16_t type, std::uint16_t subType, std::int16_t units) {
  db::FLDDesc f;
  f.szName = name;
  f.iFldType = type;
  f.iSubType = subType;
  f.iUnits1 = units;
  return f;
}

inline db::IDXDesc Index(const char* name, std::uint16_t id, std::initializer_list<std::uint16_t> keys,
                         std::uint16_t keyLen, std::uint16_t restrNum, std::uint8_t flags) {
  db::IDXDesc x;
  x.szName = name;
  x.iIndexId = id;
  std::size_t k = 0;
  for (const auto key : keys) x.aiKeyFld[k++] = key;
  x.iFldsInKey = static_cast<std::uint16_t>(keys.size());
  x.iKeyLen = keyLen;
  x.iBlockSize = 2048;
  x.iRestrNum = restrNum;
  x.SetFlags(flags);
  return x;
}

// "Name" 10 (primary, case-sensitive), "Real" 40 (case-insensitive index), "Secret" 128,
// "Id" autoincrement, "Level" int32 (index "Level;Name", case-insensitive).
inline db::CRTblDesc PeopleDesc(const std::string& tableName, const QByteArray& password = {}) {
  db::CRTblDesc d;
  d.szTblName = tableName;
  d.szTblType = "PARADOX";
  d.bProtected = !password.isEmpty();
  d.szPassword.assign(password.constData(), static_cast<std::size_t>(password.size()));
  d.bPack = true;
  d.pfldDesc = {Field("Name", db::fldZSTRING, 0, 10), Field("Real", db::fldZSTRING, 0, 40),
                Field("Secret", db::fldZSTRING, 0, 128), Field("Id", db::fldINT32, db::fldstAUTOINC, 1),
                Field("Level", db::fldINT32, 0, 1)};
  for (std::uint16_t i = 0; i < d.pfldDesc.size(); ++i) d.pfldDesc[i].iFldNum = i;
  d.iFldCount = static_cast<std::uint16_t>(d.pfldDesc.size());
  const std::uint8_t primary = db::idxPrimary | db::idxUnique | db::idxMaintained;
  const std::uint8_t secondary = db::idxMaintained | db::idxCaseInsensitive;
  d.pidxDesc = {Index("", 0, {1}, 10, 1, primary), Index("by Level", 257, {5, 1}, 14, 2, secondary),
                Index("by Real", 256, {2}, 40, 3, secondary)};
  d.pecrIdxOp.assign(3, db::crADD);
  d.iIdxCount = 3;
  db::FLDDesc lang;
  lang.szName = "LANGDRIVER";
  lang.iLen = 8;
  d.pfldOptParams = {lang};
  d.iOptParams = 1;
  const std::string driver = "intl850";
  d.pOptData.assign(driver.begin(), driver.end());
  d.pOptData.push_back('\0');
  return d;
}

struct Person {
  QString name;
  QString real;
  QVariant level;  // null: no level
};

enum class Store { File, Server };

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::File ? "File" : "Server";
}

// A connected database on a fresh temporary directory, or on a fresh database of the
// test cluster; the session forgets every password when the test ends. A fixture
// that extends SetUp returns at once when this one skipped or failed.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QString where = dir_.path();
    if (store_ == Store::Server) {
      cluster_ = PgCluster::Get();
      if (!cluster_ && PgCluster::Why().startsWith(QStringLiteral("no PostgreSQL")))
        GTEST_SKIP() << PgCluster::Why().toStdString();
      ASSERT_NE(cluster_, nullptr) << PgCluster::Why().toStdString();
      ASSERT_NO_THROW(adminUri_ = cluster_->NewDatabase());
      uri_ = role_.isEmpty() ? adminUri_ : cluster_->UriAs(adminUri_, role_);
      where = uri_;
    }
    database_.SetParamValue(QStringLiteral("PATH"), where);
    database_.Open();
  }
  void TearDown() override { db::Session().RemoveAllPasswords(); }
  bool Stopped() const { return IsSkipped() || HasFatalFailure(); }

  bool OnServer() const { return store_ == Store::Server; }
  // The directory, or the server database's URI.
  QString Dir() const { return OnServer() ? uri_ : dir_.path(); }
  QString PathOf(const QString& file) const { return QDir(dir_.path()).filePath(file); }

  void Create(const std::string& name, const QByteArray& password = {}) {
    const db::DBIResult rc = db::DbiCreateTable(database_.Handle(), false, PeopleDesc(name, password));
    ASSERT_EQ(rc, db::DBIERR_NONE) << db::DbiErrorMessage(rc).toStdString();
  }

  // A table object on `name` in the test directory (opened by path).
  static void Bind(db::TTable& table, const QString& dir, const QString& name) {
    table.SetDatabaseName(dir);
    table.SetTableName(name);
  }

  static void Add(db::TTable& table, const Person& p) {
    table.Insert();
    table.FieldByName(QStringLiteral("Name")).SetAsString(p.name);
    table.FieldByName(QStringLiteral("Real")).SetAsString(p.real);
    if (!p.level.isNull()) table.FieldByName(QStringLiteral("Level")).SetAsInteger(p.level.toInt());
    table.Post();
  }

  // Creates the table and fills it.
  void Fill(const std::string& name, const QList<Person>& people, const QByteArray& password = {}) {
    Create(name, password);
    if (!password.isEmpty()) db::Session().AddPassword(password);
    db::TTable table;
    Bind(table, Dir(), QString::fromStdString(name));
    table.Open();
    for (const Person& p : people) Add(table, p);
  }

  // The values of one field over the visible records, from the current one on.
  static QStringList Walk(db::TTable& table, const QString& field) {
    QStringList out;
    for (; !table.Eof(); table.Next()) out << table.FieldByName(field).AsString();
    return out;
  }

  static QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  db::TDatabase database_;
  Store store_ = Store::File;
  PgCluster* cluster_ = nullptr;
  QString role_;      // the server role the tests connect as; "" is the trusted superuser
  QString uri_;       // the test database as that role
  QString adminUri_;  // the same as the superuser
};

// A fixture whose tests run once on each store: TEST_P, and
//   INSTANTIATE_TEST_SUITE_P(Stores, Name, ::testing::Values(Store::File, Store::Server), StoreName);
template <typename Fixture>
class OnEachStore : public Fixture, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    this->store_ = this->GetParam();
    Fixture::SetUp();
  }
};

// Runs `fn` and returns the engine code it raised (0 when it raised nothing).
template <typename Fn>
db::DBIResult EngineCode(Fn&& fn) {
  try {
    fn();
  } catch (const db::EDBEngineError& e) {
    return e.ErrorCode();
  }
  return db::DBIERR_NONE;
}

}  // namespace gardix::test
