/*
 * Writes, checks, prunes, rekeys and searches a chained log of account events kept beside the
 * users table. A new row takes the newest row's id plus one, and its code is computed from a
 * derived key, the newest row's code and its own fields, so the newest row must not change between
 * being read and being followed. Edits of user records are first reduced to a single event with a
 * readable detail. Checking and rekeying walk the rows by id, starting from the code that the
 * newest prune checkpoint noted in its detail text. Where the table has no trail, reads come back
 * empty and nothing is appended.
 */
#include "accounts/Trail.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>
#include <array>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

#include "accounts/AccountState.h"
#include "accounts/AccountTables.h"
#include "common/TrailMac.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::core::ToQString;
using platform::db::TTable;
using platform::db::store::Beside;
using platform::db::store::RecordWrite;

namespace {

// Indexed by the Event value, so the order must be the enum's. A name missing at the end still
// compiles and leaves a null pointer, because the size comes from kEventCount. Rows store these
// names: after a rename, EventOf and the checkpoint lookup no longer recognise the old rows.
const std::array<const char*, kEventCount> kEventNames{
    "login_accepted", "login_unknown_user", "login_wrong_password", "login_waiting", "login_locked",
    "password_changed", "user_added", "user_changed", "user_deleted", "level_changed", "unlocked",
    "table_created", "table_password_changed", "table_upgraded", "policy_changed", "trail_pruned",
    "login_disabled", "login_expired", "change_refused", "logged_out", "session_locked", "user_disabled",
    "user_enabled", "account_changed", "login_directory_failed", "directory_changed",
};

// One list serves the INSERT and the SELECTs. RowAt reads by position and AppendInside binds by
// position, so a change here must be made in both.
const QString kColumns = QStringLiteral("id, at_ms, event, subject, actor, station, os_user, program, detail, mac");
// Marks the chain's starting code in a checkpoint's detail. PruneTrail writes it; VerifyTrail and
// RekeyTrail search for it, so stored checkpoints depend on this exact text.
const QString kFirstPrevious = QStringLiteral("first-previous=");

// Appending, checking and rekeying all take their input from here, which keeps them in agreement.
// Changing the order or text form of a value would make stored rows fail the check. The mac is
// left out because it is the result.
std::vector<std::string> MacFields(const TrailRow& r) {
  return {std::to_string(r.id), std::to_string(r.atMs), r.event.toStdString(),  r.subject.toStdString(),
          r.actor.toStdString(), r.station.toStdString(), r.osUser.toStdString(), r.program.toStdString(),
          r.detail.toStdString()};
}

// The first variable that is set and not empty wins; on Unix the password database is asked only
// after all three fail. The result may be empty, and the row is written all the same.
QString OsUser() {
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
    if (const QString user = qEnvironmentVariable(name); !user.isEmpty()) return user;
  }
#ifdef Q_OS_UNIX
  if (const passwd* entry = ::getpwuid(::getuid())) return QString::fromLocal8Bit(entry->pw_name);
#endif
  return {};
}

// Qt knows the application's path only once the application object exists, so a caller without one
// records an empty program name.
QString Program() {
  if (!QCoreApplication::instance()) return {};
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

TrailRow RowAt(platform::db::sql::Query& st) {
  TrailRow r;
  r.id = st.Int64(0);
  r.atMs = st.Int64(1);
  // Same order as columns 2 to 9 of kColumns; the loop bound of 8 must grow with this list.
  QString* texts[] = {&r.event, &r.subject, &r.actor, &r.station, &r.osUser, &r.program, &r.detail, &r.mac};
  for (int i = 0; i < 8; ++i) *texts[i] = st.Value(2 + i).toString();
  return r;
}

// The row a new one is chained to, or none for an empty trail. Newest means the highest id, not
// the latest time, since clocks can step back.
std::optional<TrailRow> Newest(Beside& beside) {
  platform::db::sql::Query& st = beside.Link().Prepared(
      QStringLiteral("SELECT %1 FROM %2 ORDER BY id DESC LIMIT 1").arg(kColumns, beside.Name(tables::kTrail)));
  st.Bind({});
  std::optional<TrailRow> row;
  if (st.Step()) row = RowAt(st);
  st.Reset();
  return row;
}

// The result may be -1, which ValueOf turns into an empty string, so Describe needs no check of
// its own for a field that is not in the write.
int FieldIndex(const RecordWrite& w, std::string_view name) {
  for (std::size_t i = 0; i < w.fields.size(); ++i) {
    if (w.fields[i] == ToQString(name)) return static_cast<int>(i);
  }
  return -1;
}

// Also covers a write whose before or after list is shorter than its field list: a missing value
// reads as empty.
QString ValueOf(const std::vector<QVariant>& values, int index) {
  return index >= 0 && index < static_cast<int>(values.size()) ? values[index].toString() : QString();
}

struct Described {
  Event event;
  QString subject;
  QString detail;
};

// Which event a write of a user record is, and what changed: field names, and old and
// new values but for the password's.
std::optional<Described> Describe(const RecordWrite& w) {
  const int name = FieldIndex(w, users::kFieldUserName);
  const int access = FieldIndex(w, users::kFieldAccess);
  const int password = FieldIndex(w, users::kFieldPassword);
  if (w.kind == RecordWrite::Kind::Insert)
    return Described{Event::UserAdded, ValueOf(w.after, name),
                     QStringLiteral("Access: %1").arg(ValueOf(w.after, access))};
  if (w.kind == RecordWrite::Kind::Delete)
    return Described{Event::UserDeleted, ValueOf(w.before, name),
                     QStringLiteral("Access: %1").arg(ValueOf(w.before, access))};
  QStringList changes;
  bool passwordChanged = false;
  std::optional<Event> disabling;
  for (std::size_t i = 0; i < w.fields.size(); ++i) {
    // Values are compared as text, so null and an empty string count as no change.
    const QString before = ValueOf(w.before, static_cast<int>(i));
    const QString after = ValueOf(w.after, static_cast<int>(i));
    if (before == after) continue;
    if (static_cast<int>(i) == password) {
      const PasswordField was = ParsePasswordField(before), is = ParsePasswordField(after);
      // Decided before the hashes are compared, because a user can be disabled or enabled with the
      // hash left as it was.
      if (was.Disabled() != is.Disabled()) disabling = is.Disabled() ? Event::UserDisabled : Event::UserEnabled;
      // The field differs but the hash does not, so this is not a new password. Unless the
      // disabled state changed too, such a difference leaves no trace in the row.
      if (was.hash == is.hash) continue;
      passwordChanged = true;
      // Only the field's name is listed, which keeps the hash out of the trail.
      changes << w.fields[i];
    } else {
      // The three values go into one arg() call, so a percent sign inside a value is not taken for
      // a placeholder.
      changes << QStringLiteral("%1: %2 -> %3").arg(w.fields[i], before, after);
    }
  }
  if (disabling && changes.isEmpty()) return Described{*disabling, ValueOf(w.before, name), QString()};
  // With other changes present, the disabling becomes the first item of the detail. The list then
  // has at least two items, so disabling a user and setting a new password together is a
  // UserChanged, not a PasswordChanged.
  if (disabling) changes.prepend(EventName(*disabling));
  if (changes.isEmpty()) return std::nullopt;
  // A changed access level outranks the rest. A new password alone gives PasswordChanged; a new
  // password and a new real name give UserChanged; add a new level and it is LevelChanged, with
  // all the changes in the detail.
  const Event event = ValueOf(w.before, access) != ValueOf(w.after, access) ? Event::LevelChanged
                      : passwordChanged && changes.size() == 1               ? Event::PasswordChanged
                                                                              : Event::UserChanged;
  // The subject is the name before the write, so a rename is filed under the old name and the
  // detail shows both.
  return Described{event, ValueOf(w.before, name), changes.join(QStringLiteral("; "))};
}

}  // namespace

QString EventName(Event event) { return QString::fromLatin1(kEventNames[static_cast<std::size_t>(event)]); }

// A name that is not in the list gives none rather than a default event.
std::optional<Event> EventOf(const QString& name) {
  for (int i = 0; i < kEventCount; ++i) {
    if (name == QLatin1String(kEventNames[static_cast<std::size_t>(i)])) return static_cast<Event>(i);
  }
  return std::nullopt;
}

// For example, "secret1" becomes "se… (7)"; the length counts UTF-16 units.
QString MaskedName(const QString& typed) {
  return QStringLiteral("%1… (%2)").arg(typed.left(2)).arg(typed.size());
}

// The view is built with an explicit size, so a NUL byte inside the table key does not cut it
// short.
Trail::Trail(const QByteArray& tableKey, Clock clock)
    : key_(TrailKey(std::string_view(tableKey.constData(), static_cast<std::size_t>(tableKey.size())))),
      clock_(std::move(clock)) {}

bool Trail::Append(TTable& table, Event event, const QString& subject, const QString& actor, const QString& detail) {
  bool has = false;
  table.WriteBeside([&](Beside& beside) {
    if (!beside.Has(tables::kTrail)) return;
    has = true;
    AppendInside(beside, event, subject, actor, detail);
  });
  return has;
}

// Expects the trail table to exist; the callers here test for it first. The row belongs to the
// caller's write and stands or falls with it.
void Trail::AppendInside(Beside& beside, Event event, const QString& subject, const QString& actor,
                         const QString& detail) {
  // Must come before Newest: both the id and the chained code derive from that row, and another
  // writer's append in between would make them stale.
  beside.Serialize(tables::kTrail);
  const std::optional<TrailRow> previous = Newest(beside);
  TrailRow r;
  r.id = previous ? previous->id + 1 : 1;
  // The store's clock is preferred, so that programs on different machines share one time. clock_
  // is called in either case, as the argument is evaluated first.
  r.atMs = beside.ClockMs().value_or(clock_());
  r.event = EventName(event);
  r.subject = subject;
  r.actor = actor;
  r.station = QSysInfo::machineHostName();
  r.osUser = OsUser();
  r.program = Program();
  r.detail = detail;
  // Computed last, once the other fields are set. The first row of an empty trail is chained to an
  // empty string.
  r.mac = QString::fromStdString(TrailMac(key_, previous ? previous->mac.toStdString() : std::string(), MacFields(r)));
  tables::Run(beside,
              QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(beside.Name(tables::kTrail), kColumns),
              {r.id, r.atMs, r.event, r.subject, r.actor, r.station, r.osUser, r.program, r.detail, r.mac});
}

// A write that Describe finds to change nothing worth recording adds no row.
void Trail::Record(Beside& beside, const RecordWrite& write, const QString& actor) {
  if (!beside.Has(tables::kTrail)) return;
  if (const std::optional<Described> d = Describe(write)) AppendInside(beside, d->event, d->subject, actor, d->detail);
}

Verification VerifyTrail(TTable& table, const QByteArray& tableKey) {
  const std::string key = TrailKey(std::string_view(tableKey.constData(), static_cast<std::size_t>(tableKey.size())));
  Verification v;
  table.ReadBeside([&](Beside& beside) {
    if (!beside.Has(tables::kTrail)) return;
    // The newest checkpoint says what came before its first kept row.
    platform::db::sql::Query& cp = beside.Link().Prepared(
        QStringLiteral("SELECT detail FROM %1 WHERE event = ? ORDER BY id DESC LIMIT 1").arg(beside.Name(tables::kTrail)));
    cp.Bind({EventName(Event::TrailPruned)});
    std::string previous;
    if (cp.Step()) {
      const QString detail = cp.Value(0).toString();
      const qsizetype at = detail.indexOf(kFirstPrevious);
      // Takes the text up to the next space: "removed=3 first-previous=ab12" gives "ab12". Without
      // a checkpoint the chain starts from an empty string.
      if (at >= 0) previous = detail.mid(at + kFirstPrevious.size()).section(QLatin1Char(' '), 0, 0).toStdString();
    }
    cp.Reset();
    platform::db::sql::Query& st = beside.Link().Prepared(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(kColumns, beside.Name(tables::kTrail)));
    st.Bind({});
    while (st.Step()) {
      const TrailRow r = RowAt(st);
      ++v.rows;
      if (TrailMac(key, previous, MacFields(r)) != r.mac.toStdString()) {
        v.broken = r.id;
        // A failing first row with an id above 1 and no starting code means the front of the trail
        // is gone; a failure elsewhere cannot be told apart further.
        v.why = previous.empty() && v.rows == 1 && r.id != 1
                    ? QStringLiteral("the rows before it were removed without a checkpoint")
                    : QStringLiteral("the row was changed, or a row before it removed");
        break;
      }
      previous = r.mac.toStdString();
    }
    st.Reset();
  });
  return v;
}

qint64 PruneTrail(TTable& table, const QByteArray& tableKey, qint64 beforeMs, const QString& actor, Clock clock) {
  Trail trail(tableKey, std::move(clock));
  qint64 removed = 0;
  table.WriteBeside([&](Beside& beside) {
    if (!beside.Has(tables::kTrail)) return;
    beside.Serialize(tables::kTrail);
    const QString name = beside.Name(tables::kTrail);
    removed = tables::Scalar(beside, QStringLiteral("SELECT count(*) FROM %1 WHERE at_ms < ?").arg(name), {beforeMs})
                  .toLongLong();
    // Nothing is old enough, so no checkpoint is written and the chain stays as it is.
    if (removed == 0) return;
    const qint64 lastRemoved =
        tables::Scalar(beside, QStringLiteral("SELECT max(id) FROM %1 WHERE at_ms < ?").arg(name), {beforeMs})
            .toLongLong();
    // Read before the delete, because the first kept row was chained to this code and it vanishes
    // with its row.
    const QString previous =
        tables::Scalar(beside, QStringLiteral("SELECT mac FROM %1 WHERE id = ?").arg(name), {lastRemoved}).toString();
    // Deletes by id rather than by time: the kept rows must be an unbroken run, and a row with an
    // odd time in the middle would otherwise leave a gap in the chain.
    tables::Run(beside, QStringLiteral("DELETE FROM %1 WHERE id <= ?").arg(name), {lastRemoved});
    trail.AppendInside(beside, Event::TrailPruned, QString(), actor,
                       QStringLiteral("removed=%1 %2%3").arg(removed).arg(kFirstPrevious, previous));
  });
  return removed;
}

void RekeyTrail(TTable& table, const QByteArray& newKey) {
  const std::string key = TrailKey(std::string_view(newKey.constData(), static_cast<std::size_t>(newKey.size())));
  table.WriteBeside([&](Beside& beside) {
    if (!beside.Has(tables::kTrail)) return;
    beside.Serialize(tables::kTrail);
    // The rows are read in full before the first update, so the SELECT is finished when the same
    // table is written. The whole trail is in memory meanwhile.
    std::vector<TrailRow> rows;
    {
      platform::db::sql::Query& st = beside.Link().Prepared(
          QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(kColumns, beside.Name(tables::kTrail)));
      st.Bind({});
      while (st.Step()) rows.push_back(RowAt(st));
      st.Reset();
    }
    // A pruned trail starts after its checkpoint's first-previous code, which stays.
    std::string previous;
    // Rows come in id order, so the newest checkpoint's code is the one left, the same start that
    // VerifyTrail picks.
    for (const TrailRow& r : rows) {
      if (r.event == EventName(Event::TrailPruned)) {
        const qsizetype at = r.detail.indexOf(kFirstPrevious);
        if (at >= 0) previous = r.detail.mid(at + kFirstPrevious.size()).section(QLatin1Char(' '), 0, 0).toStdString();
      }
    }
    const QString update = QStringLiteral("UPDATE %1 SET mac = ? WHERE id = ?").arg(beside.Name(tables::kTrail));
    for (const TrailRow& r : rows) {
      // Each row is chained to the new code of the row before it, not the stored one, so the
      // updates must run in id order.
      previous = TrailMac(key, previous, MacFields(r));
      tables::Run(beside, update, {QString::fromStdString(previous), r.id});
    }
  });
}

// Call it before the current login is recorded; afterwards the newest accepted row is that login
// itself.
LoginHistory LastLogin(TTable& table, const QString& userName) {
  LoginHistory h;
  table.ReadBeside([&](Beside& beside) {
    if (!beside.Has(tables::kTrail)) return;
    const QString name = beside.Name(tables::kTrail);
    platform::db::sql::Query& st = beside.Link().Prepared(
        QStringLiteral("SELECT id, at_ms, station FROM %1 WHERE subject = ? AND event = ? ORDER BY id DESC LIMIT 1")
            .arg(name));
    st.Bind({userName, EventName(Event::LoginAccepted)});
    // Ids start at 1, so with no accepted login in the trail every refusal counts. With one at id
    // 40 and refusals at 43 and 44, the count is 2.
    qint64 after = 0;
    if (st.Step()) {
      after = st.Int64(0);
      h.atMs = st.Int64(1);
      h.station = st.Value(2).toString();
    }
    st.Reset();
    h.refusedSince = tables::Scalar(beside,
                                    QStringLiteral("SELECT count(*) FROM %1 WHERE subject = ? AND id > ? AND event IN "
                                                   "(?, ?, ?)")
                                        .arg(name),
                                    {userName, after, EventName(Event::LoginWrongPassword),
                                     EventName(Event::LoginWaiting), EventName(Event::LoginLocked)})
                         .toLongLong();
  });
  return h;
}

bool UnlockRecorded(TTable& table, Trail& trail, const QString& userName, const QString& actor, qint64* failures) {
  bool done = false;
  table.WriteBeside([&](Beside& beside) {
    if (!beside.Has(tables::kLogins)) return;
    const QString logins = beside.Name(tables::kLogins);
    // Read first, since the count is deleted along with the row.
    const qint64 had =
        tables::Scalar(beside, QStringLiteral("SELECT failures FROM %1 WHERE name = ?").arg(logins), {userName})
            .toLongLong();
    tables::Run(beside, QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(logins), {userName});
    // A missing trail does not stop the unlock; it only goes unrecorded, and the result is still
    // true.
    if (beside.Has(tables::kTrail))
      trail.AppendInside(beside, Event::Unlocked, userName, actor, QStringLiteral("failures=%1").arg(had));
    if (failures) *failures = had;
    done = true;
  });
  return done;
}

bool TrailHoldsRowsBefore(TTable& table, qint64 beforeMs) {
  bool holds = false;
  table.ReadBeside([&](Beside& beside) {
    if (!beside.Has(tables::kTrail)) return;
    // The oldest row is the first by id: appends are ordered.
    const QVariant oldest = tables::Scalar(
        beside, QStringLiteral("SELECT at_ms FROM %1 ORDER BY id LIMIT 1").arg(beside.Name(tables::kTrail)), {});
    // A null would convert to 0 and look older than any positive limit, so an empty trail has to
    // be ruled out first.
    holds = !oldest.isNull() && oldest.toLongLong() < beforeMs;
  });
  return holds;
}

namespace {

// Conditions and values are added in step, because the placeholders are bound by position. The
// user filter has two placeholders and so adds its value twice.
void Where(const TrailQuery& q, QStringList& where, QList<QVariant>& values) {
  if (q.sinceMs) {
    where << QStringLiteral("at_ms >= ?");
    values << *q.sinceMs;
  }
  if (!q.user.isEmpty()) {
    where << QStringLiteral("(subject = ? OR actor = ?)");
    values << q.user << q.user;
  }
  if (!q.subject.isEmpty()) {
    where << QStringLiteral("subject = ?");
    values << q.subject;
  }
  if (q.event) {
    where << QStringLiteral("event = ?");
    values << EventName(*q.event);
  }
}

// The rows that `q` and `belowId` select, in `order` ("" or " DESC") and at most `limit`.
std::vector<TrailRow> Select(TTable& table, const TrailQuery& q, std::optional<qint64> belowId, const char* order,
                             std::optional<int> limit) {
  std::vector<TrailRow> rows;
  table.ReadBeside([&](Beside& beside) {
    if (!beside.Has(tables::kTrail)) return;
    // Keeps the WHERE clause valid when no filter is set.
    QStringList where{QStringLiteral("1 = 1")};
    QList<QVariant> values;
    Where(q, where, values);
    if (belowId) {
      where << QStringLiteral("id < ?");
      values << *belowId;
    }
    QString text = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id%4")
                       .arg(kColumns, beside.Name(tables::kTrail), where.join(QStringLiteral(" AND ")),
                            QLatin1String(order));
    // LIMIT stands last in the statement, so its value must be the last one added.
    if (limit) {
      text += QStringLiteral(" LIMIT ?");
      values << *limit;
    }
    platform::db::sql::Query& st = beside.Link().Prepared(text);
    st.Bind(values);
    while (st.Step()) rows.push_back(RowAt(st));
    st.Reset();
  });
  return rows;
}

}  // namespace

// Pass the last row's id as `belowId` to get the next page. The bound is exclusive, so no row
// repeats, and rows appended meanwhile do not shift the pages.
std::vector<TrailRow> ReadTrailPage(TTable& table, const TrailQuery& q, std::optional<qint64> belowId, int limit) {
  return Select(table, q, belowId, " DESC", limit);
}

std::optional<std::pair<qint64, qint64>> TrailIds(TTable& table) {
  std::optional<std::pair<qint64, qint64>> ids;
  table.ReadBeside([&](Beside& beside) {
    if (!beside.Has(tables::kTrail)) return;
    const QString name = beside.Name(tables::kTrail);
    // Two reads of the primary key's ends, not min() and max() in one: each is one seek.
    const QVariant first = tables::Scalar(beside, QStringLiteral("SELECT id FROM %1 ORDER BY id LIMIT 1").arg(name), {});
    const QVariant last =
        tables::Scalar(beside, QStringLiteral("SELECT id FROM %1 ORDER BY id DESC LIMIT 1").arg(name), {});
    if (!first.isNull() && !last.isNull()) ids = std::pair{first.toLongLong(), last.toLongLong()};
  });
  return ids;
}

// No limit applies: every matching row is held in memory.
std::vector<TrailRow> ReadTrail(TTable& table, const TrailQuery& q) {
  return Select(table, q, std::nullopt, "", std::nullopt);
}

}  // namespace gardix::accounts
