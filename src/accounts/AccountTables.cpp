#include "accounts/AccountTables.h"

namespace gardix::accounts::tables {

using platform::db::sql::Query;

void CreateMissing(platform::db::store::Beside& beside) {
  // Spelled so that both stores read them alike: BIGINT is SQLite's INTEGER as well.
  const auto make = [&](const QString& suffix, const QString& columns) {
    if (beside.Has(suffix)) return;
    Query& st = beside.Link().Prepared(QStringLiteral("CREATE TABLE %1 (%2)").arg(beside.Name(suffix), columns));
    st.Bind({});
    beside.Link().RunChange(st);
  };
  make(kPolicy, QStringLiteral("name TEXT PRIMARY KEY, value BIGINT NOT NULL"));
  make(kLogins, QStringLiteral("name TEXT PRIMARY KEY, failures BIGINT NOT NULL, last_failure_ms BIGINT NOT NULL"));
}

QVariant Scalar(platform::db::store::Beside& beside, const QString& text, const QList<QVariant>& values) {
  Query& st = beside.Link().Prepared(text);
  st.Bind(values);
  QVariant value;
  if (st.Step()) value = st.Value(0);
  st.Reset();
  return value;
}

}  // namespace gardix::accounts::tables
