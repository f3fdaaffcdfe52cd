#include "accounts/Policy.h"

#include <algorithm>
#include <array>
#include <utility>

#include "accounts/AccountTables.h"
#include "common/UsersTable.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::db::store::Beside;

namespace {

// Each setting's stored name and where it lives in Policy; a name not listed here
// (a newer build's setting) is kept as it is and ignored. A missing row keeps the
// default, so a table written before a setting existed keeps its old behaviour.
struct Setting {
  const char* name;
  int* (*slot)(Policy&);
};
template <auto Member>
int* LockoutSlot(Policy& p) { return &(p.lockout.*Member); }
template <auto Member>
int* PasswordSlot(Policy& p) { return &(p.password.*Member); }
int* TrailDays(Policy& p) { return &p.trailDays; }
const std::array<Setting, 7> kSettings{{
    {"lockout_threshold", &LockoutSlot<&LockoutPolicy::threshold>},
    {"lockout_wait_s", &LockoutSlot<&LockoutPolicy::waitSeconds>},
    {"lockout_max_wait_s", &LockoutSlot<&LockoutPolicy::maxWaitSeconds>},
    {"lockout_lock_after", &LockoutSlot<&LockoutPolicy::lockAfter>},
    {"trail_days", &TrailDays},
    {"password_min", &PasswordSlot<&PasswordPolicy::minLength>},
    {"password_max", &PasswordSlot<&PasswordPolicy::maxLength>},
}};
struct Switch {
  const char* name;
  bool* (*slot)(Policy&);
};
const std::array<Switch, 4> kSwitches{{
    {"lockout_on", [](Policy& p) { return &p.lockout.on; }},
    {"password_nfkc", [](Policy& p) { return &p.password.normalize; }},
    {"password_dictionary", [](Policy& p) { return &p.password.dictionary; }},
    {"must_change", [](Policy& p) { return &p.password.mustChange; }},
}};

}  // namespace

QString PolicyProblem(const Policy& p) {
  const LockoutPolicy& l = p.lockout;
  if (l.threshold < 1) return QStringLiteral("the lockout threshold must be at least 1");
  if (l.waitSeconds < 1) return QStringLiteral("the lockout wait must be at least 1 second");
  if (l.maxWaitSeconds < l.waitSeconds) return QStringLiteral("the longest wait must not be shorter than the first");
  if (l.maxWaitSeconds > 86400) return QStringLiteral("the longest wait must not exceed one day (86400 s)");
  if (l.lockAfter <= l.threshold) return QStringLiteral("the lock must come after the first wait (lock-after above the threshold)");
  if (p.trailDays < 1) return QStringLiteral("the trail must be kept at least one day");
  const PasswordPolicy& w = p.password;
  if (w.minLength < 1) return QStringLiteral("a password must have at least 1 character");
  if (w.maxLength < w.minLength) return QStringLiteral("the longest password must not be shorter than the shortest");
  if (w.maxLength > kLongestPasswordLimit)
    return QStringLiteral("the longest password must not exceed %1 characters").arg(kLongestPasswordLimit);
  if (w.maxLength < users::kPlainPasswordMaxLength)
    return QStringLiteral("the longest password must allow at least %1 characters (the initial master password's)")
        .arg(users::kPlainPasswordMaxLength);
  return {};
}

PasswordPolicy PasswordRulesOf(const std::optional<Policy>& policy) {
  return policy ? policy->password : PasswordPolicy{};
}

bool HasAccountTables(platform::db::TTable& table) {
  bool has = false;
  table.ReadBeside([&](Beside& beside) {
    has = beside.Has(tables::kPolicy) && beside.Has(tables::kLogins) && beside.Has(tables::kTrail);
  });
  return has;
}

std::optional<Policy> ReadPolicyInside(Beside& beside) {
  if (!beside.Has(tables::kPolicy) || !beside.Has(tables::kLogins)) return std::nullopt;
  Policy p;
  const QString text = QStringLiteral("SELECT value FROM %1 WHERE name = ?").arg(beside.Name(tables::kPolicy));
  const auto stored = [&](const char* name) { return tables::Scalar(beside, text, {QString::fromLatin1(name)}); };
  for (const Setting& s : kSettings) {
    const QVariant v = stored(s.name);
    if (!v.isNull()) *s.slot(p) = static_cast<int>(std::clamp<qint64>(v.toLongLong(), 0, 1'000'000'000));
  }
  for (const Switch& s : kSwitches) {
    const QVariant v = stored(s.name);
    if (!v.isNull()) *s.slot(p) = v.toLongLong() != 0;
  }
  return p;
}

std::optional<Policy> ReadPolicy(platform::db::TTable& table) {
  std::optional<Policy> found;
  table.ReadBeside([&](Beside& beside) { found = ReadPolicyInside(beside); });
  return found;
}

void WritePolicy(platform::db::TTable& table, const Policy& policy) {
  table.WriteBeside([&](Beside& beside) {
    tables::CreateMissing(beside);
    const QString text = QStringLiteral("INSERT INTO %1 AS p (name, value) VALUES (?, ?) "
                                        "ON CONFLICT (name) DO UPDATE SET value = excluded.value")
                             .arg(beside.Name(tables::kPolicy));
    Policy p = policy;
    const auto put = [&](const char* name, qint64 value) { tables::Run(beside, text, {QString::fromLatin1(name), value}); };
    for (const Setting& s : kSettings) put(s.name, *s.slot(p));
    for (const Switch& s : kSwitches) put(s.name, *s.slot(p) ? 1 : 0);
  });
}

}  // namespace gardix::accounts
