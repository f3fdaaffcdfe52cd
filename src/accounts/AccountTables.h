#pragma once
// The tables the account rules keep beside the users table, and their SQL (see
// docs/formats.md, "10. The account tables"). Inside accounts/ only.
#include <QString>

#include "platform/db/store/Beside.h"

namespace gardix::accounts::tables {

inline const QString kPolicy = QStringLiteral("policy");
inline const QString kLogins = QStringLiteral("logins");

// Makes whichever of the account tables is missing.
void CreateMissing(platform::db::store::Beside& beside);

// Runs a bound statement and returns its first column of its first row, if any.
QVariant Scalar(platform::db::store::Beside& beside, const QString& text, const QList<QVariant>& values);

}  // namespace gardix::accounts::tables
