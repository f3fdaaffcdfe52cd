#pragma once
// The audit trail: one row per account event, appended by every program on a users
// table, each row's code chained to the one before (docs/formats.md, "11. The audit
// trail"). Never a password or a hash in it.
#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "accounts/Lockout.h"
#include "platform/db/store/RecordWrite.h"

namespace gardix::platform::db {
class TTable;
}

namespace gardix::accounts {

enum class Event {
  LoginAccepted,
  LoginUnknownUser,
  LoginWrongPassword,
  LoginWaiting,
  LoginLocked,
  PasswordChanged,
  UserAdded,
  UserChanged,
  UserDeleted,
  LevelChanged,
  Unlocked,
  TableCreated,
  TablePasswordChanged,
  TableUpgraded,
  PolicyChanged,
  TrailPruned,  // the checkpoint a prune writes
  LoginDisabled,
  LoginExpired,
  ChangeRefused,  // a password that had to be changed at login was not
  LoggedOut,
  SessionLocked,
  UserDisabled,
  UserEnabled,
  AccountChanged,  // its last day or its change mark, set by an administrator
  LoginDirectoryFailed,  // the directory could not be reached, was not trusted, or is not set
  DirectoryChanged,
};
inline constexpr int kEventCount = static_cast<int>(Event::DirectoryChanged) + 1;

// The stored name of an event ("login_accepted"), and back.
QString EventName(Event event);
std::optional<Event> EventOf(const QString& name);

struct TrailRow {
  qint64 id = 0;
  qint64 atMs = 0;  // UTC
  QString event, subject, actor, station, osUser, program, detail, mac;
};

// An unknown user name as the trail keeps it: people type their password there by
// mistake, so only its first two characters and its length.
QString MaskedName(const QString& typed);

class Trail {
 public:
  // `tableKey`: the table's store key (empty without a table password).
  explicit Trail(const QByteArray& tableKey, Clock clock = SystemClockMs);

  // Appends one row in a write of its own; false when the table has no trail.
  bool Append(platform::db::TTable& table, Event event, const QString& subject, const QString& actor,
              const QString& detail = {});
  // The same inside a write already under way (of the records, or of the account tables).
  void AppendInside(platform::db::store::Beside& beside, Event event, const QString& subject, const QString& actor,
                    const QString& detail);
  // For the users table's write hook (TTable::SetWriteHook): a post or delete of a
  // user writes its row in the same transaction; `actor` is who is logged in.
  void Record(platform::db::store::Beside& beside, const platform::db::store::RecordWrite& write,
              const QString& actor);

 private:
  std::string key_;
  Clock clock_;
};

struct Verification {
  qint64 rows = 0;              // rows checked
  std::optional<qint64> broken;  // the first row whose code does not hold
  QString why;
};
Verification VerifyTrail(platform::db::TTable& table, const QByteArray& tableKey);

// Removes the rows older than `beforeMs` and appends the checkpoint that --verify starts
// from; returns how many were removed.
qint64 PruneTrail(platform::db::TTable& table, const QByteArray& tableKey, qint64 beforeMs, const QString& actor,
                  Clock clock = SystemClockMs);

// After the table's password changed to `newKey`: every row's code is made
// again under the new key, in one transaction, so that the chain holds under it.
void RekeyTrail(platform::db::TTable& table, const QByteArray& newKey);

// A user's last accepted login before now, and the refused attempts since it.
struct LoginHistory {
  qint64 atMs = 0;  // 0: none in the trail
  QString station;
  qint64 refusedSince = 0;
};
LoginHistory LastLogin(platform::db::TTable& table, const QString& userName);

struct TrailQuery {
  std::optional<qint64> sinceMs;
  QString user;     // as subject or actor; empty: every user
  QString subject;  // only as the user the events concern (served by an index)
  std::optional<Event> event;
};
// Starts the user's count of failed logins again and records it (by `actor`), in one
// transaction; false when the table has no account tables. The count it had, in `failures`.
bool UnlockRecorded(platform::db::TTable& table, Trail& trail, const QString& userName, const QString& actor,
                    qint64* failures = nullptr);

// Whether the trail keeps a row older than `beforeMs` (past its retention).
bool TrailHoldsRowsBefore(platform::db::TTable& table, qint64 beforeMs);

// Newest first: at most `limit` rows below `belowId` (none: from the newest), through
// the index that serves the query, so that a page costs the same at any size.
std::vector<TrailRow> ReadTrailPage(platform::db::TTable& table, const TrailQuery& query,
                                    std::optional<qint64> belowId, int limit);
// The first and the last row's id. Appends number rows one by one and a prune removes
// the oldest, so every id between them is there. None for an empty trail or none.
std::optional<std::pair<qint64, qint64>> TrailIds(platform::db::TTable& table);

// Oldest first.
std::vector<TrailRow> ReadTrail(platform::db::TTable& table, const TrailQuery& query);

}  // namespace gardix::accounts
