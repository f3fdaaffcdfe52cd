#pragma once
// A table's account policy, kept beside its users (docs/formats.md, "10. The account
// tables"). A table without one behaves as it always did: three attempts per login,
// no waits, no lock.
#include <QString>
#include <optional>

namespace gardix::platform::db {
class TTable;
namespace store {
class Beside;
}
}  // namespace gardix::platform::db

namespace gardix::accounts {

struct LockoutPolicy {
  bool on = true;
  int threshold = 5;       // consecutive failures before the first wait
  int waitSeconds = 30;    // the first wait; each further failure doubles it
  int maxWaitSeconds = 900;
  int lockAfter = 100;     // consecutive failures that lock the account (not master's)
  friend bool operator==(const LockoutPolicy&, const LockoutPolicy&) = default;
};

// What a password a person chooses must be. The defaults are the rules a table keeps
// until its policy says otherwise: 1 to 10 UTF-16 units, compared exactly as typed,
// no dictionary, nobody made to change a password another person set.
struct PasswordPolicy {
  bool normalize = false;  // NFKC on every path; lengths counted in code points
  int minLength = 1;
  int maxLength = 10;
  bool dictionary = false;
  bool mustChange = false;  // a password someone else set is changed at its first login
  friend bool operator==(const PasswordPolicy&, const PasswordPolicy&) = default;
};

// No password policy lets anyone choose a longer one.
inline constexpr int kLongestPasswordLimit = 1024;

// What a table made now gets.
inline constexpr PasswordPolicy kNewTablePasswords{true, 15, 64, true, true};

struct Policy {
  LockoutPolicy lockout;
  PasswordPolicy password;
  int trailDays = 400;  // how long the trail keeps its rows
  friend bool operator==(const Policy&, const Policy&) = default;
};

// Why a policy cannot be stored, or empty when it can: values that would let nobody in
// or make waits meaningless are refused.
QString PolicyProblem(const Policy& policy);

// The open users table's policy; none when the table has no account tables.
std::optional<Policy> ReadPolicy(platform::db::TTable& table);
std::optional<Policy> ReadPolicyInside(platform::db::store::Beside& beside);
// The password rules of a table: the policy's, or the old ones without a policy.
PasswordPolicy PasswordRulesOf(const std::optional<Policy>& policy);
// Makes the account tables beside the open users table when they are missing and
// stores `policy`, in one transaction; the users themselves are not touched.
void WritePolicy(platform::db::TTable& table, const Policy& policy);
// Whether the open users table has its account tables.
bool HasAccountTables(platform::db::TTable& table);

}  // namespace gardix::accounts
