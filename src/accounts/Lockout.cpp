#include "accounts/Lockout.h"

#include <QDateTime>
#include <algorithm>

#include "accounts/AccountTables.h"
#include "platform/db/Errors.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::db::TTable;
using platform::db::store::Beside;

qint64 SystemClockMs() { return QDateTime::currentMSecsSinceEpoch(); }

Verdict Judge(const LockoutPolicy& policy, const FailureState& state, qint64 nowMs, bool isMaster) {
  if (!policy.on || state.failures < policy.threshold) return {};
  if (!isMaster && state.failures >= policy.lockAfter) return {Gate::Locked, 0};
  const qint64 doublings = state.failures - policy.threshold;
  const qint64 maxMs = qint64{policy.maxWaitSeconds} * 1000;
  const qint64 waitMs = doublings >= 31 ? maxMs : std::min(maxMs, (qint64{policy.waitSeconds} * 1000) << doublings);
  const qint64 until = std::min(state.lastFailureMs, nowMs) + waitMs;
  if (nowMs >= until) return {};
  return {Gate::Waiting, until};
}

namespace {

std::optional<FailureState> ReadState(Beside& beside, const QString& userName) {
  platform::db::sql::Query& st = beside.Link().Prepared(
      QStringLiteral("SELECT failures, last_failure_ms FROM %1 WHERE name = ?").arg(beside.Name(tables::kLogins)));
  st.Bind({userName});
  std::optional<FailureState> state;
  if (st.Step()) state = FailureState{st.Int64(0), st.Int64(1)};
  st.Reset();
  return state;
}

}  // namespace

qint64 Lockout::Now(TTable& table) {
  std::optional<qint64> store;
  table.ReadBeside([&](Beside& beside) { store = beside.ClockMs(); });
  return store ? *store : clock_();
}

Verdict Lockout::Check(TTable& table, const QString& userName, bool isMaster) {
  policy_ = ReadPolicy(table);
  if (!policy_) return {};
  FailureState state;
  std::optional<qint64> storeNow;
  table.ReadBeside([&](Beside& beside) {
    state = ReadState(beside, userName).value_or(FailureState{});
    storeNow = beside.ClockMs();
  });
  stored_[userName] = state.failures;
  if (const auto kept = unwritten_.find(userName); kept != unwritten_.end() && kept->second.failures > state.failures)
    state = kept->second;
  const qint64 now = storeNow ? *storeNow : clock_();
  if (state.lastFailureMs > now) PullBack(table, userName, now);
  return Judge(policy_->lockout, state, now, isMaster);
}

// A failure counted by a clock ahead of ours: the wait runs from our now, once, so that
// it ends by our clock too. Best effort: Judge already counts from now.
void Lockout::PullBack(TTable& table, const QString& userName, qint64 now) {
  try {
    table.WriteBeside([&](Beside& beside) {
      tables::Run(beside,
                  QStringLiteral("UPDATE %1 SET last_failure_ms = ? WHERE name = ? AND last_failure_ms > ?")
                      .arg(beside.Name(tables::kLogins)),
                  {now, userName, now});
    });
  } catch (const platform::db::EDatabaseError&) {
  }
}

bool Lockout::RecordFailure(TTable& table, const QString& userName) {
  try {
    if (!policy_) policy_ = ReadPolicy(table);
    if (!policy_) return true;
    const qint64 now = Now(table);
    table.WriteBeside([&](Beside& beside) {
      tables::Run(beside,
                  QStringLiteral("INSERT INTO %1 AS l (name, failures, last_failure_ms) VALUES (?, 1, ?) "
                                 "ON CONFLICT (name) DO UPDATE SET failures = l.failures + 1, "
                                 "last_failure_ms = excluded.last_failure_ms")
                      .arg(beside.Name(tables::kLogins)),
                  {userName, now});
    });
    unwritten_.erase(userName);
    return true;
  } catch (const platform::db::EDatabaseError&) {
    bookkeepingFailed_ = true;
    // Counting on from what the table said, so that a count the table kept still grows.
    FailureState& kept = unwritten_[userName];
    kept.failures = std::max(kept.failures, stored_[userName]) + 1;
    kept.lastFailureMs = clock_();
    return false;
  }
}

bool Lockout::RecordSuccess(TTable& table, const QString& userName) {
  unwritten_.erase(userName);
  try {
    if (!policy_) policy_ = ReadPolicy(table);
    if (!policy_) return true;
    table.WriteBeside([&](Beside& beside) {
      tables::Run(beside, QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(beside.Name(tables::kLogins)), {userName});
    });
    return true;
  } catch (const platform::db::EDatabaseError&) {
    bookkeepingFailed_ = true;
    return false;
  }
}

std::map<QString, FailureState> StoredFailures(TTable& table) {
  std::map<QString, FailureState> all;
  table.ReadBeside([&](Beside& beside) {
    if (!beside.Has(tables::kLogins)) return;
    platform::db::sql::Query& st = beside.Link().Prepared(
        QStringLiteral("SELECT name, failures, last_failure_ms FROM %1").arg(beside.Name(tables::kLogins)));
    st.Bind({});
    while (st.Step()) all[st.Value(0).toString()] = FailureState{st.Int64(1), st.Int64(2)};
    st.Reset();
  });
  return all;
}

}  // namespace gardix::accounts
