#pragma once
// The tables the account rules keep beside the users table, and their SQL (see
// docs/formats.md, "10. The account tables"). Inside accounts/ only.
#include <QString>

#include "platform/db/store/Beside.h"

namespace gardix::accounts::tables {

inline const QString kPolicy = QStringLiteral("policy");
inline const QString kLogins = QStringLiteral("logins");
inline const QString kTrail = QStringLiteral("trail");
// Made when a user first gets a state (AccountState.h), or with the others.
inline const QString kAccounts = QStringLiteral("accounts");
// Made when a directory is first set (Directory.h).
inline const QString kDirectory = QStringLiteral("directory");
// The trail's indexes, by user and by event (each then newest first).
inline const QString kTrailBySubject = QStringLiteral("trail_s");
inline const QString kTrailByEvent = QStringLiteral("trail_e");

// Makes whichever of the account tables is missing.
void CreateMissing(platform::db::store::Beside& beside);
// Makes the accounts table alone: a user's state never brings the policy (and its
// waits) to a table that had none.
void CreateAccounts(platform::db::store::Beside& beside);
void CreateDirectory(platform::db::store::Beside& beside);

// Runs a bound statement without rows.
void Run(platform::db::store::Beside& beside, const QString& text, const QList<QVariant>& values = {});

// Runs a bound statement and returns its first column of its first row, if any.
QVariant Scalar(platform::db::store::Beside& beside, const QString& text, const QList<QVariant>& values);

}  // namespace gardix::accounts::tables
