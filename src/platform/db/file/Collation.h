#pragma once
// Text order of the case-insensitive indexes. A stable rule of our own (not the
// locale's), because an index written by one program is read by another.
// See docs/formats.md, "3. Indexes and the case-insensitive collation".
#include <sqlite3.h>

#include <QStringView>

namespace gardix::platform::db {

// Name under which every connection knows the collation.
inline constexpr const char* kCaseInsensitiveCollation = "GARDIX_CI";

// Compares ignoring letter case, also of accented letters ("É" equals "é"). Accents
// order after the base letter, so "ábaco" < "Bola" < "bolo". Equal means equal when
// case-folded: "e" and "é" stay two different keys.
int CompareCaseInsensitive(QStringView a, QStringView b);

void RegisterCollations(sqlite3* db);

}  // namespace gardix::platform::db
