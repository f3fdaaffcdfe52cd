#pragma once
// The table file as a file: its name, what kind of file it is, its identity, the
// lock that keeps a file replacement apart from other programs' work on the old
// file, and the temporary files that creation and key changes write.
// See docs/formats.md, "1. The table file" and "6. Temporary files and locks".
#include <QByteArray>
#include <QString>

namespace gardix::platform::db::store {

// The longest file name of a table, in bytes of the file system's encoding.
inline constexpr int kMaxTableFileNameBytes = 255;

// <directory>/<name>, with ".DB" appended to a name without an extension. A name
// with a directory part, a control character, one that is empty (also before ".DB")
// or longer than kMaxTableFileNameBytes raises DBIERR_INVALIDPARAM.
QString TableFilePath(const QString& directory, const QString& tableName);
// The file name of a table in `directory` whose name differs from `tableName` only in
// letter case, when no file has exactly the name TableFilePath gives; else empty. On a
// file system that keeps letter case, creating `tableName` would add a second table
// that the programs using the first never open.
QString TableFileInOtherCase(const QString& directory, const QString& tableName);

enum class FileKind { Plain, Other };
// Raises NOSUCHTABLE for a missing file and HEADERCORRUPT for what cannot be a table
// (a directory, a short file); "Other" may be an encrypted table.
FileKind Sniff(const QString& path);
// A plain file whose header counts more pages than it holds. Ask only under the
// engine's read lock: another program's commit writes the new count before the pages.
bool PlainFileCutShort(const QString& path);

// Nobody may write it (also when the system would let root write).
bool ReadOnlyFile(const QString& path);

// Identity of the file now at `path` (0 when missing): a replaced table gets a new one.
quint64 FileId(const QString& path);

// A descriptor of its own on a file and an advisory lock on it (independent of the
// store's own locks). Every operation on an open table holds it shared; replacing
// the file takes it exclusively, so no operation ever starts on a replaced file.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(const QString& path);  // raises OSACCESS / NOSUCHTABLE
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  quint64 Id() const;  // identity of the file this descriptor holds
  // Waits up to the busy timeout; false when another holder kept it. Shared holders
  // pass a gate (a lock on the directory) that an exclusive one closes while it
  // waits, so a stream of short shared holds cannot starve it.
  bool Lock(bool exclusive);
  bool TryLock(bool exclusive);  // the file only, no gate
  void Unlock();

  // Shared holds nest: only the outermost one locks and unlocks.
  bool HoldShared();
  void ReleaseShared();

 private:
  void Close();

  int fd_ = -1;
  int gateFd_ = -1;
  int sharedHolds_ = 0;
};

// Holds `lock` shared for one operation (nesting) and checks that `path` still names the file
// it was opened on; otherwise raises RECCHANGED ("rebuilt by another program").
class SameFileScope {
 public:
  SameFileScope(FileLock& lock, const QString& path);
  ~SameFileScope();
  SameFileScope(const SameFileScope&) = delete;
  SameFileScope& operator=(const SameFileScope&) = delete;

 private:
  FileLock& lock_;
};

// A temporary file beside a table, locked for as long as this object lives, so that
// a later cleanup can tell a leftover of a killed program from a file in use. It and
// its journal are removed when the object goes, unless Keep() was called after the
// file reached its final name.
class TempFile {
 public:
  explicit TempFile(const QString& besidePath);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  QString Path() const { return path_; }
  // Moves the file over `target` (replacing it) or, with `exclusive`, gives it the name
  // `target` only when nothing is there (FILEEXISTS otherwise).
  void MoveTo(const QString& target, bool exclusive);

 private:
  QString path_;
  FileLock lock_;
  bool moved_ = false;
};

// Removes the temporary files in `directory` that no living program holds.
void RemoveLeftovers(const QString& directory);

}  // namespace gardix::platform::db::store
