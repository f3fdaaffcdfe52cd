#include "accounts/Policy.h"

#include <algorithm>
#include <array>
#include <utility>

#include "accounts/AccountTables.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::db::store::Beside;

namespace {

// Each setting's stored name and where it lives in Policy; a name not listed here
// (a newer build's setting) is kept as it is and ignored.
template <typename T>
using Member = int T::*;
struct Setting {
  const char* name;
  Member<LockoutPolicy> lockout = nullptr;
  Member<Policy> policy = nullptr;
};
const std::array<Setting, 5> kSettings{{
    {"lockout_threshold", &LockoutPolicy::threshold},
    {"lockout_wait_s", &LockoutPolicy::waitSeconds},
    {"lockout_max_wait_s", &LockoutPolicy::maxWaitSeconds},
    {"lockout_lock_after", &LockoutPolicy::lockAfter},
    {"trail_days", nullptr, &Policy::trailDays},
}};
constexpr const char* kLockoutOn = "lockout_on";

int& Slot(Policy& p, const Setting& s) { return s.lockout ? p.lockout.*(s.lockout) : p.*(s.policy); }

}  // namespace

QString PolicyProblem(const Policy& p) {
  const LockoutPolicy& l = p.lockout;
  if (l.threshold < 1) return QStringLiteral("the lockout threshold must be at least 1");
  if (l.waitSeconds < 1) return QStringLiteral("the lockout wait must be at least 1 second");
  if (l.maxWaitSeconds < l.waitSeconds) return QStringLiteral("the longest wait must not be shorter than the first");
  if (l.maxWaitSeconds > 86400) return QStringLiteral("the longest wait must not exceed one day (86400 s)");
  if (l.lockAfter <= l.threshold) return QStringLiteral("the lock must come after the first wait (lock-after above the threshold)");
  if (p.trailDays < 1) return QStringLiteral("the trail must be kept at least one day");
  return {};
}

bool HasAccountTables(platform::db::TTable& table) {
  bool has = false;
  table.ReadBeside([&](Beside& beside) {
    has = beside.Has(tables::kPolicy) && beside.Has(tables::kLogins) && beside.Has(tables::kTrail);
  });
  return has;
}

std::optional<Policy> ReadPolicy(platform::db::TTable& table) {
  std::optional<Policy> found;
  table.ReadBeside([&](Beside& beside) {
    if (!beside.Has(tables::kPolicy) || !beside.Has(tables::kLogins)) return;
    Policy p;
    const QString text = QStringLiteral("SELECT value FROM %1 WHERE name = ?").arg(beside.Name(tables::kPolicy));
    for (const Setting& s : kSettings) {
      const QVariant v = tables::Scalar(beside, text, {QString::fromLatin1(s.name)});
      if (!v.isNull()) Slot(p, s) = static_cast<int>(std::clamp<qint64>(v.toLongLong(), 0, 1'000'000'000));
    }
    const QVariant on = tables::Scalar(beside, text, {QString::fromLatin1(kLockoutOn)});
    if (!on.isNull()) p.lockout.on = on.toLongLong() != 0;
    found = p;
  });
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
    for (const Setting& s : kSettings) put(s.name, Slot(p, s));
    put(kLockoutOn, p.lockout.on ? 1 : 0);
  });
}

}  // namespace gardix::accounts
