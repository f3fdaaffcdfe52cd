#pragma once
// Failed logins limited across every program on a users table: a count of consecutive
// failures per user name, kept beside the table, decides whether an attempt is even
// checked (docs/formats.md, "10. The account tables").
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "accounts/Policy.h"

namespace gardix::platform::db {
class TTable;
}

namespace gardix::accounts {

// Milliseconds since 1970 UTC. The one clock of the account rules: tests give their own.
using Clock = std::function<qint64()>;
qint64 SystemClockMs();

struct FailureState {
  qint64 failures = 0;       // consecutive, since the last success or unlock
  qint64 lastFailureMs = 0;  // by the clock of the program that counted it
  friend bool operator==(const FailureState&, const FailureState&) = default;
};

enum class Gate { Open, Waiting, Locked };

struct Verdict {
  Gate gate = Gate::Open;
  qint64 untilMs = 0;  // Waiting: when the next attempt is checked
};

// The rule alone. A last failure later than `nowMs` (another program's clock ahead of
// ours) counts from `nowMs`, so no wait is longer than the policy's longest.
Verdict Judge(const LockoutPolicy& policy, const FailureState& state, qint64 nowMs, bool isMaster);

// One user name's failures through one open users table. Without account tables
// (a table made before them) every attempt is checked and nothing is counted.
class Lockout {
 public:
  explicit Lockout(Clock clock = SystemClockMs) : clock_(std::move(clock)) {}

  // Before the password is checked: whether it may be. Reads the policy and the count.
  Verdict Check(platform::db::TTable& table, const QString& userName, bool isMaster);
  // A wrong password for an existing user. Counted in the same write for every program;
  // when the table cannot be written this process counts on in memory, and the return
  // is false (the password was still wrong).
  bool RecordFailure(platform::db::TTable& table, const QString& userName);
  // The right password: the count starts again. False when it could not be written.
  bool RecordSuccess(platform::db::TTable& table, const QString& userName);

  // Whether a write of the count has failed since this was made (the administration
  // window says so).
  bool BookkeepingFailed() const { return bookkeepingFailed_; }

 private:
  qint64 Now(platform::db::TTable& table);
  void PullBack(platform::db::TTable& table, const QString& userName, qint64 now);
  Clock clock_;
  std::optional<Policy> policy_;
  std::map<QString, FailureState> unwritten_;  // counted here when the table refused
  std::map<QString, qint64> stored_;           // the table's count at the last check
  bool bookkeepingFailed_ = false;
};

// What the administration window and the setup program read and do.
std::map<QString, FailureState> StoredFailures(platform::db::TTable& table);

}  // namespace gardix::accounts
