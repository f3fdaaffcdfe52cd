/*
 * Describes the users table to the database engine and has it created or, when it is already there
 * and the caller allows it, restructured in place. CreateUsersTable drives the work: two scope
 * guards turn on the busy cursor and close the session's tables, the descriptor goes to
 * DbiCreateTable, and a "file exists" result leads to RebuildKeepingRecords. Both guards undo
 * themselves on every way out, exceptions included. A descriptor starts in InitTableDesc, which
 * announces the number of fields and indexes, and AddFieldDesc and AddIndexDesc must then be
 * called exactly that often.
 */
#include "setup/maketbl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <string>
#include <vector>

#include "common/UsersTable.h"
#include "platform/core/Application.h"
#include "platform/core/Strings.h"
#include "platform/db/Database.h"
#include "platform/db/Engine.h"
#include "platform/db/store/StoreDriver.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

namespace gardix {

namespace db = platform::db;

namespace {

using gardix::platform::core::ToQString;
using gardix::platform::core::ToUtf8;

// The name with its extension (if any) replaced: ChangeFileExt.
QString WithExtension(const QString& path, const QString& ext) {
  // A dot counts as the start of an extension only after the last slash: "/a.b/USERS" becomes
  // "/a.b/USERS.PX", while "/a/USERS.DB" becomes "/a/USERS.PX". With neither character both
  // positions are -1 and `ext` is simply appended.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return (dot > slash ? path.left(dot) : path) + ext;
}

// Closes every open dataset of the session, last database first, and gives them
// back open (last closed first) when it goes, whatever happened meanwhile.
class SessionDataSetsClosed {
 public:
  SessionDataSetsClosed() {
    try {
      db::TSession& session = db::Session();
      // Counts down because a database that disappears from the list would shift the ones behind
      // it, and those have been handled by then.
      for (int i = session.DatabaseCount() - 1; i >= 0; --i) {
        // A temporary database goes away with its last table.
        const QPointer<db::TDatabase> database = session.Databases(i);
        // The QPointer turns null when closing the last table destroys the database, so it is
        // tested before each use. Index 0 serves for every round: a closed table leaves the list
        // and the next one moves up.
        while (database && database->DataSetCount() > 0) {
          db::TTable* table = database->DataSets(0);
          // Noted before it is closed, so that a Close that throws still gets the table its
          // controls back in Reopen.
          closed_.append(table);
          table->DisableControls();
          table->Close();
        }
      }
    } catch (...) {
      // The destructor does not run for an object whose constructor threw, so the tables closed so
      // far are given back here.
      Reopen();
      throw;
    }
  }
  ~SessionDataSetsClosed() { Reopen(); }
  SessionDataSetsClosed(const SessionDataSetsClosed&) = delete;
  SessionDataSetsClosed& operator=(const SessionDataSetsClosed&) = delete;

 private:
  void Reopen() noexcept {
    for (qsizetype i = closed_.size() - 1; i >= 0; --i) {
      db::TTable* table = closed_[i];
      // The table was destroyed while it was closed; there is nothing to reopen.
      if (!table) continue;
      try {
        table->Open();
      } catch (...) {  // a table that cannot be opened again stays closed
      }
      table->EnableControls();  // also when it stays closed, so its controls are not frozen
    }
    closed_.clear();
  }

  // In the order of closing. The tables belong to others, hence guarded pointers.
  QList<QPointer<db::TTable>> closed_;
};

// The busy cursor for one scope.
class BusyCursor {
 public:
  BusyCursor() { platform::core::Screen().SetCursor(platform::core::crHourGlass); }
  // Sets the default cursor, not the one found at the start, so an inner scope would end the busy
  // cursor of an outer one.
  ~BusyCursor() { platform::core::Screen().SetCursor(platform::core::crDefault); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

void RebuildKeepingRecords(db::TDatabase& database, const QString& directory, db::CRTblDesc& desc) {
  const std::uint16_t fieldCount = desc.iFldCount;
  // With no fields announced, the descriptor still carries the password and the indexes marked
  // crADD, which is what the rebuild is for.
  desc.iFldCount = 0;  // leave fields and records as they are
  const db::DbiStatus result = db::DbiDoRestructure(database.Handle(), 1, desc, nullptr, nullptr, nullptr, false);
  // Put back before Check can throw, so the caller's descriptor is whole again either way.
  desc.iFldCount = fieldCount;
  db::Check(result);
  // Only after the rebuild: a refused rebuild leaves every file as it was.
  if (database.Driver().HasFeature(db::store::Feature::FamilyFiles))
    DeleteFamilyFiles(directory, QString::fromStdString(desc.szTblName));
}

}  // namespace

void CreateUsersTable(db::TDatabase& database, const QString& tableName, const QByteArray& scrambledPassword,
                      bool mayRebuild) {
  // Declared first and so destroyed last: the cursor stays busy until the tables are open again.
  const BusyCursor busy;
  const SessionDataSetsClosed closed;
  database.SetConnected(true);
  std::string directory;
  db::Check(db::DbiGetDirectory(database.Handle(), false, directory));
  db::CRTblDesc desc = DefineUsersTable(tableName, scrambledPassword);
  const db::DbiStatus result = db::DbiCreateTable(database.Handle(), false, desc);
  // Without `mayRebuild` the "file exists" result goes to Check like any other failure and is
  // raised there.
  if (result == db::DBIERR_FILEEXISTS && mayRebuild) {
    RebuildKeepingRecords(database, QString::fromStdString(directory), desc);
  } else {
    db::Check(result);
  }
}

db::CRTblDesc DefineUsersTable(const QString& tableName, const QByteArray& scrambledPassword) {
  using namespace users;
  // The 5 and the 3 must equal the number of AddFieldDesc and AddIndexDesc calls below.
  db::CRTblDesc desc = InitTableDesc(tableName, QStringLiteral("PARADOX"), scrambledPassword,
                                     ToQString(kLanguageDriver), 5, 3);
  // The order of these calls fixes the field numbers used by the indexes, which count from 1: user
  // name is 1, real name 2, access level 5.
  AddFieldDesc(desc, ToQString(kFieldUserName), db::fldZSTRING, 0, kUserNameWidth, 0);
  AddFieldDesc(desc, ToQString(kFieldRealName), db::fldZSTRING, 0, kRealNameWidth, 0);
  AddFieldDesc(desc, ToQString(kFieldPassword), db::fldZSTRING, 0, kPasswordFieldWidth, 0);
  AddFieldDesc(desc, ToQString(kFieldUserId), db::fldINT32, db::fldstAUTOINC, 1, 0);
  AddFieldDesc(desc, ToQString(kFieldAccess), db::fldINT32, 0, 1, 0);
  constexpr int kBlockSize = 2048;
  constexpr std::uint8_t kPrimaryFlags = db::idxPrimary | db::idxUnique | db::idxMaintained;  // 0x16
  constexpr std::uint8_t kSecondaryFlags = db::idxMaintained | db::idxCaseInsensitive;       // 0x90
  AddIndexDesc(desc, {.keyFields = {1}, .indexId = 0, .fieldsInKey = 1, .keyLength = kUserNameWidth,
                      .blockSize = kBlockSize, .restructureNumber = 1, .flags = kPrimaryFlags});
  // Key fields {5, 1} sort by access level first and by user name within one level.
  AddIndexDesc(desc, {.name = ToQString(kIndexByAccessLevel), .keyFields = {5, 1}, .indexId = 257, .fieldsInKey = 2,
                      .keyLength = 14, .blockSize = kBlockSize, .restructureNumber = 2, .flags = kSecondaryFlags});
  AddIndexDesc(desc, {.name = ToQString(kIndexByRealName), .keyFields = {2}, .indexId = 256, .fieldsInKey = 1,
                      .keyLength = kRealNameWidth, .blockSize = kBlockSize, .restructureNumber = 3,
                      .flags = kSecondaryFlags});
  return desc;
}

db::CRTblDesc InitTableDesc(const QString& tableName, const QString& tableType, const QByteArray& password,
                            const QString& languageDriver, int fieldCount, int indexCount) {
  db::CRTblDesc desc;
  desc.szTblName = ToUtf8(tableName);
  desc.szTblType = ToUtf8(tableType);
  desc.bProtected = !password.isEmpty();
  if (desc.bProtected) {
    // Copied with its length, since scrambled bytes may include a zero that would end a plain C
    // string.
    desc.szPassword.assign(password.constData(), static_cast<std::size_t>(password.size()));
    db::Session().AddPassword(password);
  }
  desc.bPack = true;
  desc.iFldCount = static_cast<std::uint16_t>(fieldCount);
  // Only makes room; the vectors stay empty until the Add functions append to them.
  desc.pfldDesc.reserve(fieldCount);
  desc.iIdxCount = static_cast<std::uint16_t>(indexCount);
  desc.pidxDesc.reserve(indexCount);
  desc.pecrIdxOp.reserve(indexCount);

  const std::string driver = ToUtf8(languageDriver);
  db::FLDDesc langDriver;
  langDriver.szName = "LANGDRIVER";
  langDriver.iOffset = 0;
  // Counts the closing zero pushed onto pOptData below: "intl850" has 7 characters and gives 8.
  langDriver.iLen = static_cast<std::uint16_t>(driver.size() + 1);
  desc.iOptParams = 1;
  desc.pfldOptParams = {langDriver};
  desc.pOptData.assign(driver.begin(), driver.end());
  desc.pOptData.push_back('\0');
  return desc;
}

void AddFieldDesc(db::CRTblDesc& desc, const QString& name, std::uint16_t type, std::uint16_t subType,
                  std::int16_t units1, std::int16_t units2) {
  db::FLDDesc field;
  field.iFldNum = static_cast<std::uint16_t>(desc.pfldDesc.size());
  field.szName = ToUtf8(name);
  field.iFldType = type;
  field.iSubType = subType;
  field.iUnits1 = units1;
  field.iUnits2 = units2;
  desc.pfldDesc.push_back(field);
}

void AddIndexDesc(db::CRTblDesc& desc, const IndexSpec& index) {
  db::IDXDesc idx;
  idx.szName = ToUtf8(index.name);
  idx.iIndexId = static_cast<std::uint16_t>(index.indexId);
  idx.szTagName = ToUtf8(index.tagName);
  idx.szFormat = ToUtf8(index.format);
  idx.szKeyExp = ToUtf8(index.keyExpression);
  idx.szKeyCond = ToUtf8(index.keyCondition);
  idx.SetFlags(index.flags);
  idx.iFldsInKey = static_cast<std::uint16_t>(index.fieldsInKey);
  idx.iKeyLen = static_cast<std::uint16_t>(index.keyLength);
  idx.iKeyExpType = static_cast<std::uint16_t>(index.keyExpressionType);
  idx.iBlockSize = static_cast<std::uint16_t>(index.blockSize);
  idx.iRestrNum = static_cast<std::uint16_t>(index.restructureNumber);
  std::size_t k = 0;
  for (const std::int32_t fieldNo : index.keyFields) {
    // The descriptor's key array has a fixed size; key fields beyond it are dropped. iFldsInKey
    // comes from the spec and is not recounted here.
    if (k == idx.aiKeyFld.size()) break;
    idx.aiKeyFld[k++] = static_cast<std::uint16_t>(fieldNo & 0xFFFF);
  }
  desc.pidxDesc.push_back(idx);
  // Runs parallel to pidxDesc: the operation at a position belongs to the index at the same
  // position.
  desc.pecrIdxOp.push_back(db::crADD);
}

namespace {

void DeleteMatching(const QString& mask, const QStringList& keep) {
  const QFileInfo info(mask);
  const QDir dir = info.dir();
  // Name filters ignore letter case: "USERS.PX" and "users.px" belong to the same table.
  const QStringList names = dir.entryList({info.fileName()}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    // The kept names are compared ignoring case because the filter matches that way too; otherwise
    // "users.x01" would match the mask and escape the list.
    if (!keep.contains(name, Qt::CaseInsensitive)) QFile::remove(dir.absoluteFilePath(name));
  }
}

}  // namespace

void DeleteFamilyFiles(const QString& directory, const QString& tableName) {
  // The directory ends in a separator: the two join directly.
  const QString path = directory + tableName;
  // A table whose own name fits a mask ("USERS.X01") is no family file of itself.
  const QString own = QFileInfo(path).fileName();
  // Both forms are needed: for a table "USERS.X01" the mask "USERS.X*" matches "USERS.X01" and
  // also "USERS.X01.DB".
  const QStringList keep{own, own + QStringLiteral(".DB")};
  DeleteMatching(WithExtension(path, QStringLiteral(".PX")), keep);
  DeleteMatching(WithExtension(path, QStringLiteral(".VAL")), keep);
  DeleteMatching(WithExtension(path, QStringLiteral(".X*")), keep);
  DeleteMatching(WithExtension(path, QStringLiteral(".Y*")), keep);
}

// Nothing is kept here: a mask that fits the table's own file deletes the table as well.
void DeleteFilesByMask(const QString& mask) { DeleteMatching(mask, {}); }

}  // namespace gardix
