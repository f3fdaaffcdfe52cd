/*
 * Turns table names into paths, tells plain files from others by their first bytes, and guards
 * files with flock() locks that follow the opened file rather than its name. FileLock opens the
 * file and its directory, and SameFileScope holds the shared lock while comparing the id of that
 * open file with the id now found under the path. TempFile creates a randomly named file beside a
 * target, keeps it exclusively locked, and moves it into place or deletes it. RemoveLeftovers
 * tries for the same exclusive lock to tell a temporary in use from an abandoned one.
 */
#include "platform/db/file/TableFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "platform/db/store/Query.h"
#include "platform/db/store/TableHandle.h"

namespace gardix::platform::db::store {

using sql::Fail;

namespace {

constexpr char kPlainHeader[] = "SQLite format 3";  // with its zero byte: 16 bytes
constexpr qint64 kMinFileSize = 512;
constexpr int kLockPollMs = 5;

QString SystemError(const QString& path, int err) {
  return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(err)));
}

// Refuses ".." anywhere, so "a..b" fails as well, and a backslash even where the file system would
// accept one.
bool HasDirectoryPart(const QString& name) {
  for (const QChar c : name) {
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) return true;
  }
  return name.contains(QStringLiteral(".."));
}

// Puts the device number above bit 40 so that equal inode numbers on two file systems normally
// give different ids: device 1, inode 5 gives 2^40 + 5.
quint64 IdOf(const struct stat& st) {
  return (static_cast<quint64>(st.st_dev) << 40) ^ static_cast<quint64>(st.st_ino);
}

// The caller guarantees that at + n lies within `b`, and n is at most 4. The unsigned cast stops a
// byte such as 0x80 from being sign-extended over the higher bits; bytes 0x10 0x00 give 4096.
quint32 BigEndian(const QByteArray& b, int at, int n) {
  quint32 v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// A plain file whose header promises more pages than the file holds was cut short.
// See docs/formats.md, "1. The table file" (header fields).
bool PlainFileTruncated(const QByteArray& header, qint64 size) {
  if (header.size() < 100) return true;
  quint32 pageSize = BigEndian(header, 16, 2);
  // 65536 does not fit in the two-byte field, so SQLite stores it as 1.
  if (pageSize == 1) pageSize = 65536;
  const quint32 changeCounter = BigEndian(header, 24, 4);
  const quint32 pages = BigEndian(header, 28, 4);
  const quint32 validFor = BigEndian(header, 92, 4);
  // The size test comes first, so a page size of 0 never reaches the modulo.
  if (pageSize < 512 || size % pageSize != 0) return true;
  // The page count counts only while its validity stamp equals the change counter; otherwise it
  // may be stale. With 4096-byte pages and a count of 10, a file of 32768 bytes passes the modulo
  // test but is short of 40960. The cast keeps the product from overflowing 32 bits.
  return validFor == changeCounter && static_cast<qint64>(pages) * pageSize > size;
}

bool TryFlock(int fd, bool exclusive) {
  if (fd < 0) return false;
  int rc = 0;
  do {
    rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// Tries before checking the time, so a zero timeout still gets one attempt. With a timeout of 10
// ms it tries at 0, 5 and 10, then gives up; only the sleeps are counted.
bool WaitFlock(int fd, bool exclusive) {
  for (int waited = 0;; waited += kLockPollMs) {
    if (TryFlock(fd, exclusive)) return true;
    if (waited >= sql::BusyTimeoutMs()) return false;
    QThread::msleep(kLockPollMs);
  }
}

[[noreturn]] void FailNotRegular(const QString& path) {
  Fail(DBIERR_HEADERCORRUPT, QStringLiteral("%1 is not a table: it is not a regular file (a directory, named pipe "
                                            "or device)").arg(path));
}

// See docs/formats.md, "6. Temporary files and locks".
QString TempPrefix() { return QStringLiteral(".gardix-"); }
QString TempSuffix() { return QStringLiteral(".tmp"); }
QString JournalOf(const QString& path) { return path + QStringLiteral("-journal"); }

}  // namespace

QString TableFilePath(const QString& directory, const QString& tableName) {
  if (tableName.trimmed().isEmpty()) Fail(DBIERR_INVALIDPARAM, QStringLiteral("no table name"));
  if (HasDirectoryPart(tableName))
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("\"%1\": a table name is a file name without a directory").arg(tableName));
  const QDir dir(directory);
  const QString suffix = QFileInfo(tableName).suffix();
  const bool dbSuffix = suffix.compare(QStringLiteral("DB"), Qt::CaseInsensitive) == 0;
  const bool otherSuffix = !suffix.isEmpty() && !dbSuffix;
  // "USERS", "USERS.DB" and "USERS.db" are one table: use the file that is there.
  const QString base = dbSuffix ? tableName.left(tableName.size() - 3) : tableName;
  // "USERS" becomes "USERS.DB", "USERS.db" stays as given with base "USERS", and a name with
  // another suffix, such as "notes.txt", is used unchanged.
  const QString given = dbSuffix || otherSuffix ? tableName : base + QStringLiteral(".DB");
  if (base.isEmpty())
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("\"%1\": a table name needs a name before \".DB\"").arg(tableName));
  // Measured after encoding, since a non-ASCII character can take several bytes in the file name.
  if (QFile::encodeName(given).size() > kMaxTableFileNameBytes)
    Fail(DBIERR_INVALIDPARAM,
         QStringLiteral("a table name has at most %1 bytes with its extension").arg(kMaxTableFileNameBytes));
  if (otherSuffix || QFileInfo::exists(dir.absoluteFilePath(given))) return dir.absoluteFilePath(given);
  // QDir matches name filters without regard to case by default, so this also lists "users.DB".
  // The size and prefix tests below accept only a difference in the suffix: for "USERS",
  // "USERS.Db" passes and "users.db" does not.
  const QStringList present = dir.entryList({base + QStringLiteral(".db")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : present) {
    if (name.size() == given.size() && name.startsWith(base)) return dir.absoluteFilePath(name);
  }
  return dir.absoluteFilePath(given);
}

// Finds a file whose base name differs in case, which TableFilePath does not accept: asked for
// "Users" with only "USERS.DB" present, it returns "USERS.DB". Empty means that the exact file
// exists or that nothing matches.
QString TableFileInOtherCase(const QString& directory, const QString& tableName) {
  const QString path = TableFilePath(directory, tableName);
  if (QFileInfo::exists(path)) return QString();
  const QString wanted = QFileInfo(path).fileName();
  const QStringList present = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : present) {
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  }
  return QString();
}

FileKind Sniff(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) Fail(DBIERR_NOSUCHTABLE, QStringLiteral("%1 does not exist").arg(path));
  if (!info.isFile()) Fail(DBIERR_HEADERCORRUPT, QStringLiteral("%1 is not a table").arg(path));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    const DBIResult code = file.error() == QFileDevice::OpenError && !info.isReadable() ? DBIERR_NOTSUFFTABLERIGHTS
                                                                                       : DBIERR_OSACCESS;
    Fail(code, QStringLiteral("%1: %2").arg(path, file.errorString()));
  }
  const qint64 size = file.size();
  const QByteArray header = file.read(100);
  if (size < kMinFileSize) Fail(DBIERR_HEADERCORRUPT, QStringLiteral("%1 is not a table or is damaged").arg(path));
  // sizeof includes the terminating zero, so all 16 bytes must match. Other means only that this
  // header is absent; the content is not judged further.
  return header.startsWith(QByteArray(kPlainHeader, sizeof kPlainHeader)) ? FileKind::Plain : FileKind::Other;
}

// Meaningful only for a plain file. A file that cannot be opened also gives false, so false does
// not prove it complete.
bool PlainFileCutShort(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return PlainFileTruncated(file.read(100), file.size());
}

bool ReadOnlyFile(const QString& path) {
  const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
  // The mode bits are tested separately because access() grants root write access even when no
  // write bit is set.
  return (QFile::permissions(path) & writable) == 0 || ::access(QFile::encodeName(path).constData(), W_OK) != 0;
}

// Looks up whatever file the name refers to now, unlike FileLock::Id, which asks the open
// descriptor; 0 means the lookup failed.
quint64 FileId(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return IdOf(st);
}

// ---- FileLock ----

FileLock::FileLock(const QString& path) {
  // Every table file is opened here first. Non-blocking, so that a named pipe or a
  // device in its place is refused at once instead of waiting for a writer.
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) FailNotRegular(path);
  fd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    Fail(err == ENOENT ? DBIERR_NOSUCHTABLE : err == EACCES ? DBIERR_NOTSUFFTABLERIGHTS : DBIERR_OSACCESS,
         SystemError(path, err));
  }
  // Checks the file actually opened, as the name may have changed hands since stat(). Close() is
  // explicit because a constructor that throws does not run its own destructor.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    FailNotRegular(path);
  }
  // The directory serves as the gate for Lock. A failure leaves -1 here and is not an error.
  gateFd_ = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_), gateFd_(other.gateFd_), sharedHolds_(other.sharedHolds_) {
  other.fd_ = other.gateFd_ = -1;
  other.sharedHolds_ = 0;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    gateFd_ = other.gateFd_;
    sharedHolds_ = other.sharedHolds_;
    other.fd_ = other.gateFd_ = -1;
    other.sharedHolds_ = 0;
  }
  return *this;
}

FileLock::~FileLock() { Close(); }

// Closing the descriptors also gives up the flock locks held through them.
void FileLock::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (gateFd_ >= 0) ::close(gateFd_);
  fd_ = gateFd_ = -1;
}

quint64 FileLock::Id() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return IdOf(st);
}

// Takes the file lock alone, without the gate, and does not wait.
bool FileLock::TryLock(bool exclusive) { return TryFlock(fd_, exclusive); }

// The gate is taken before the file. A shared locker gives it back at once, while an exclusive one
// keeps it until Unlock, so new readers queue at the gate instead of starving a writer that waits
// for the current ones. The gate is the directory, so this also delays lockers of its other
// tables. Each of the two waits has its own timeout.
bool FileLock::Lock(bool exclusive) {
  // Without a gate (a directory we cannot open) the file lock alone still keeps operations apart.
  if (gateFd_ >= 0 && !WaitFlock(gateFd_, exclusive)) return false;
  const bool locked = WaitFlock(fd_, exclusive);
  if (gateFd_ >= 0 && (!exclusive || !locked)) ::flock(gateFd_, LOCK_UN);
  return locked;
}

void FileLock::Unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  if (gateFd_ >= 0) ::flock(gateFd_, LOCK_UN);
}

// flock() does not count holds, so nested readers are counted here: only the first locks and only
// the last release unlocks.
bool FileLock::HoldShared() {
  if (sharedHolds_ == 0 && !Lock(false)) return false;
  ++sharedHolds_;
  return true;
}

void FileLock::ReleaseShared() {
  if (sharedHolds_ > 0 && --sharedHolds_ == 0) Unlock();
}

// ---- SameFileScope ----

SameFileScope::SameFileScope(FileLock& lock, const QString& path) : lock_(lock) {
  if (!lock_.HoldShared()) Fail(DBIERR_LOCKED, QStringLiteral("%1 is being rebuilt by another program").arg(path));
  // The lock stays with the opened file even after a rename puts another under the path, so the
  // ids are compared once the lock is held. The hold is released by hand because the destructor
  // will not run after the throw.
  if (FileId(path) != lock_.Id()) {
    lock_.ReleaseShared();
    FailReplaced(path);
  }
}

SameFileScope::~SameFileScope() { lock_.ReleaseShared(); }

// ---- TempFile ----

TempFile::TempFile(const QString& besidePath) {
  const QDir dir = QFileInfo(besidePath).dir();
  for (;;) {
    path_ = dir.absoluteFilePath(TempPrefix() + QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16,
                                                                          16, QLatin1Char('0')) + TempSuffix());
    const QByteArray name = QFile::encodeName(path_);
    // O_EXCL makes creation fail if the name is taken, so another program's temporary is never
    // opened as ours.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      Fail(errno == EACCES ? DBIERR_NOTSUFFTABLERIGHTS : DBIERR_OSACCESS, SystemError(path_, errno));
    }
    ::close(fd);
    try {
      lock_ = FileLock(path_);
    } catch (const EDBEngineError&) {
      continue;  // a cleanup took it between creation and locking: take another name
    }
    // A cleanup may have removed it before the lock was ours: keep it only if it is still there.
    if (lock_.TryLock(true) && FileId(path_) == lock_.Id()) return;
    lock_ = FileLock();
  }
}

// lock_ is destroyed after this body, so the file is deleted while still locked. After a move the
// old name is no longer ours to remove.
TempFile::~TempFile() {
  if (moved_) return;
  QFile::remove(JournalOf(path_));
  QFile::remove(path_);
}

// rename() replaces an existing target in one step. On failure moved_ stays false and the
// destructor deletes the temporary.
void TempFile::MoveTo(const QString& target, bool exclusive) {
  const QByteArray from = QFile::encodeName(path_);
  const QByteArray to = QFile::encodeName(target);
  if (!exclusive) {
    if (::rename(from.constData(), to.constData()) != 0) Fail(DBIERR_OSACCESS, SystemError(target, errno));
    moved_ = true;
    return;
  }
  // link() refuses an existing name: a table made meanwhile is never replaced.
  if (::link(from.constData(), to.constData()) != 0) {
    const int err = errno;
    if (err == EEXIST) Fail(DBIERR_FILEEXISTS, QStringLiteral("%1 already exists").arg(target));
    Fail(DBIERR_OSACCESS, SystemError(target, err));
  }
  ::unlink(from.constData());
  moved_ = true;
}

void RemoveLeftovers(const QString& directory) {
  const QDir dir(directory);
  const QStringList names = dir.entryList({TempPrefix() + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    const QString path = dir.absoluteFilePath(name);
    if (name.endsWith(TempSuffix())) {
      // A file that vanished or cannot be opened is skipped, and the rest are still cleaned.
      try {
        FileLock lock(path);
        // Held by nobody and still the file listed: a killed program's leftover.
        if (!lock.TryLock(true) || FileId(path) != lock.Id()) continue;
        QFile::remove(JournalOf(path));
        QFile::remove(path);
      } catch (const EDBEngineError&) {
      }
    } else if (name.endsWith(JournalOf(TempSuffix())) &&
               !QFileInfo::exists(path.left(path.size() - JournalOf(QString()).size()))) {
      // A journal goes only when its temporary is gone: for ".gardix-0f.tmp-journal", cutting the
      // 8 characters of "-journal" gives the ".gardix-0f.tmp" to look for.
      QFile::remove(path);
    }
  }
}

}  // namespace gardix::platform::db::store
