/*
 * Creates the account tables on demand and runs the SQL of the account rules through the link of
 * the Beside it is given. Table names go into the text through Beside::Name, while values are
 * bound as parameters. Each table is made only if Has does not find it, so the Create functions
 * can be called before every write.
 */
#include "accounts/AccountTables.h"

namespace gardix::accounts::tables {

using platform::db::sql::Query;

void Run(platform::db::store::Beside& beside, const QString& text, const QList<QVariant>& values) {
  Query& st = beside.Link().Prepared(text);
  st.Bind(values);
  beside.Link().RunChange(st);
}

namespace {

// Spelled so that both stores read them alike: BIGINT is SQLite's INTEGER as well.
bool Make(platform::db::store::Beside& beside, const QString& suffix, const QString& columns) {
  // Returns true only when the table was made by this call, which lets CreateMissing tie further
  // steps to a new table.
  if (beside.Has(suffix)) return false;
  Run(beside, QStringLiteral("CREATE TABLE %1 (%2)").arg(beside.Name(suffix), columns));
  return true;
}

}  // namespace

void CreateAccounts(platform::db::store::Beside& beside) {
  Make(beside, kAccounts, QStringLiteral("name TEXT PRIMARY KEY, must_change BIGINT NOT NULL, valid_until TEXT NOT NULL"));
}

void CreateDirectory(platform::db::store::Beside& beside) {
  Make(beside, kDirectory, QStringLiteral("name TEXT PRIMARY KEY, value TEXT NOT NULL"));
}

// Leaves out the directory table, which has its own function.
void CreateMissing(platform::db::store::Beside& beside) {
  const auto make = [&](const QString& suffix, const QString& columns) { return Make(beside, suffix, columns); };
  make(kPolicy, QStringLiteral("name TEXT PRIMARY KEY, value BIGINT NOT NULL"));
  make(kLogins, QStringLiteral("name TEXT PRIMARY KEY, failures BIGINT NOT NULL, last_failure_ms BIGINT NOT NULL"));
  CreateAccounts(beside);
  // The indexes are created only along with a new trail; a plain CREATE INDEX would fail on one
  // that already exists.
  if (make(kTrail, QStringLiteral("id BIGINT PRIMARY KEY, at_ms BIGINT NOT NULL, event TEXT NOT NULL, "
                                  "subject TEXT NOT NULL, actor TEXT NOT NULL, station TEXT NOT NULL, "
                                  "os_user TEXT NOT NULL, program TEXT NOT NULL, detail TEXT NOT NULL, "
                                  "mac TEXT NOT NULL"))) {
    Run(beside, QStringLiteral("CREATE INDEX %1 ON %2 (subject, id)").arg(beside.Name(kTrailBySubject), beside.Name(kTrail)));
    Run(beside, QStringLiteral("CREATE INDEX %1 ON %2 (event, id)").arg(beside.Name(kTrailByEvent), beside.Name(kTrail)));
  }
}

// Gives an invalid QVariant when there is no row. The value is taken before Reset ends the
// statement.
QVariant Scalar(platform::db::store::Beside& beside, const QString& text, const QList<QVariant>& values) {
  Query& st = beside.Link().Prepared(text);
  st.Bind(values);
  QVariant value;
  if (st.Step()) value = st.Value(0);
  st.Reset();
  return value;
}

}  // namespace gardix::accounts::tables
