/*
 * Maps the table store interface onto files in one folder: a table name becomes a path, which goes
 * to the routines that open, create, rebuild or re-key the file. The object holds nothing but the
 * folder in two spellings, so no table state is kept between calls and each one looks at the disk
 * afresh.
 */
#include "platform/db/file/FileDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/core/Strings.h"
#include "platform/db/Errors.h"
#include "platform/db/file/FileHandle.h"
#include "platform/db/file/Rebuild.h"
#include "platform/db/file/Sql.h"
#include "platform/db/file/Store.h"

namespace gardix::platform::db::store {

namespace {

using core::ToQString;

// Tables as encrypted or plain files in a folder.
class FileDriver final : public StoreDriver {
 public:
  explicit FileDriver(const QString& folder) : given_(folder) {
    folder_ = QDir::cleanPath(QDir(folder).absolutePath());
    // cleanPath strips a trailing slash except from the root, so "/data/" becomes "/data" and gets
    // one back, while "/" stays as it is.
    if (!folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
  }

  bool HasFeature(Feature feature) const override {
    switch (feature) {
      case Feature::TableKey:
      case Feature::FormatUpgrade:
      case Feature::CreateLocation:
      case Feature::FamilyFiles: return true;
    }
    return false;
  }
  Place Where() const override { return Place::Folder; }

  QString Location() const override { return folder_; }
  // The folder as it was given: the user's own text is what gets checked and made.
  LocationState StateOfLocation() const override {
    const QFileInfo folder(given_);
    if (folder.isDir()) return LocationState::Ready;
    // Something that exists but is not a folder, such as a plain file of that name, blocks the
    // location.
    return folder.exists() ? LocationState::Blocked : LocationState::Missing;
  }
  // Makes missing parent folders too, and also succeeds when the folder is already there.
  bool CreateLocation() const override { return QDir().mkpath(given_); }

  QString TablePath(const QString& tableName) const override { return TableFilePath(folder_, tableName); }
  QString TableInOtherCase(const QString& tableName) const override {
    return TableFileInOtherCase(folder_, tableName);
  }
  // Counted as the file's name, ".DB" included where it is added.
  std::optional<NameLength> NameTooLong(const QString& tableName) const override {
    const bool withExtension = !QFileInfo(tableName).suffix().isEmpty();
    // The limit is in encoded bytes, not characters: in UTF-8 "año" takes 4 bytes, and the added
    // ".DB" makes 7.
    const qsizetype bytes = QFile::encodeName(withExtension ? tableName : tableName + QStringLiteral(".DB")).size();
    if (bytes <= kMaxTableFileNameBytes) return std::nullopt;
    return NameLength{bytes, kMaxTableFileNameBytes};
  }

  std::optional<KeyFit> TryKey(const QString& tableName, const QByteArray& key) const override {
    const QString path = TablePath(tableName);
    // No value means there is no such table, which callers can tell apart from the result of
    // trying a key.
    if (!QFileInfo::exists(path)) return std::nullopt;
    // An empty key is passed as an empty list, not as a list holding one empty key.
    const OpenedTable opened = OpenTableFile(path, key.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{key});
    return KeyFit{opened.key, opened.format == sql::CipherFormat::Version3};
  }

  std::optional<quint64> TableIdentity(const QString& tableName) const override {
    return FileId(TablePath(tableName));
  }

  void Discard(const QString& tableName, quint64 identity) const override {
    const QString path = TablePath(tableName);
    // Deletes only the file the caller identified earlier: if another has since taken its name,
    // the identities differ and it is left alone. Zero stands for no identity and never matches.
    if (identity == 0 || FileId(path) != identity) return;
    // The journal goes first. Left behind alone, it could be taken for the hot journal of a later
    // table with the same name and rolled back into it.
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path);
  }

  std::unique_ptr<TableHandle> Open(const QString& tableName, const QList<QByteArray>& keys) const override {
    return FileHandle(OpenTableFile(TablePath(tableName), keys));
  }

  CRTblDesc Describe(const QString& tableName, const QList<QByteArray>& keys) const override {
    // The opened table is a temporary, so it ends with this statement and only the descriptor
    // outlives the call.
    return OpenTableFile(TablePath(tableName), keys).desc;
  }

  void Create(const CRTblDesc& desc, bool overwrite, const QList<QByteArray>& /*keys*/) const override {
    const QString path = TablePath(ToQString(desc.szTblName));
    const CRTblDesc normalized = Normalized(desc);
    // Without overwrite, an existing file stops the call before CreateTableFile can touch it.
    if (!overwrite && QFileInfo::exists(path))
      sql::Fail(DBIERR_FILEEXISTS, QStringLiteral("%1 already exists").arg(path));
    CreateTableFile(path, normalized, overwrite);
  }

  void Rebuild(const CRTblDesc& request) const override {
    // The key comes out of the request itself, unlike in ChangeKey, where the caller passes both
    // keys.
    RebuildTable(TablePath(ToQString(request.szTblName)), request, KeyOf(request));
  }

  void ChangeKey(const QString& tableName, const QByteArray& currentKey, const QByteArray& newKey) const override {
    ChangeTableKey(TablePath(tableName), currentKey, newKey);
  }

  bool Upgrade(const QString& tableName, const QByteArray& key) const override {
    return UpgradeTableFormat(TablePath(tableName), key);
  }

 private:
  QString given_;
  // Absolute and ending in a slash from construction on; table paths are built from this spelling,
  // not from given_.
  QString folder_;
};

}  // namespace

std::unique_ptr<StoreDriver> MakeFileDriver(const QString& folder) { return std::make_unique<FileDriver>(folder); }

}  // namespace gardix::platform::db::store
