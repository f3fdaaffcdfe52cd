#pragma once
// A table's account policy, kept beside its users (docs/formats.md, "10. The account
// tables"). A table without one behaves as it always did: three attempts per login,
// no waits, no lock.
#include <QString>
#include <optional>

namespace gardix::platform::db {
class TTable;
}

namespace gardix::accounts {

struct LockoutPolicy {
  bool on = true;
  int threshold = 5;       // consecutive failures before the first wait
  int waitSeconds = 30;    // the first wait; each further failure doubles it
  int maxWaitSeconds = 900;
  int lockAfter = 100;     // consecutive failures that lock the account (not master's)
  friend bool operator==(const LockoutPolicy&, const LockoutPolicy&) = default;
};

struct Policy {
  LockoutPolicy lockout;
  int trailDays = 400;  // how long the trail keeps its rows
  friend bool operator==(const Policy&, const Policy&) = default;
};

// Why a policy cannot be stored, or empty when it can: values that would let nobody in
// or make waits meaningless are refused.
QString PolicyProblem(const Policy& policy);

// The open users table's policy; none when the table has no account tables.
std::optional<Policy> ReadPolicy(platform::db::TTable& table);
// Makes the account tables beside the open users table when they are missing and
// stores `policy`, in one transaction; the users themselves are not touched.
void WritePolicy(platform::db::TTable& table, const Policy& policy);
// Whether the open users table has its account tables.
bool HasAccountTables(platform::db::TTable& table);

}  // namespace gardix::accounts
