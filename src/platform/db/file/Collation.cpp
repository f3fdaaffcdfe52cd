/*
 * Orders UTF-8 text for SQLite in two passes: base letters first, then the case-folded text with
 * its accents, so an accent decides only between otherwise equal words. Pairs of pure ASCII take a
 * byte loop that builds no strings; other pairs go through CompareCaseInsensitive. Both routes
 * must agree on the order, because one index can hold ASCII and accented keys side by side.
 */
#include "platform/db/file/Collation.h"

#include <QString>
#include <algorithm>
#include <cstring>

namespace gardix::platform::db {

namespace {

// Folded text with combining marks removed: the primary key of the order.
QString BaseLetters(QStringView text) {
  // Form D splits "é" into "e" and a combining acute, which the loop can then drop.
  const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    if (c.category() != QChar::Mark_NonSpacing) out.append(c);
  }
  return out.toCaseFolded();
}

int Sign(int v) { return (v > 0) - (v < 0); }

bool IsAscii(const char* p, int n) {
  for (int i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

unsigned char AsciiLower(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// For ASCII both keys of the order reduce to the lower-cased bytes.
int CompareAscii(const char* a, int na, const char* b, int nb) {
  const int n = std::min(na, nb);
  for (int i = 0; i < n; ++i) {
    const unsigned char ca = AsciiLower(a[i]);
    const unsigned char cb = AsciiLower(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // On a shared prefix the shorter text comes first: "ab" against "abc" gives Sign(2 - 3), so -1.
  return Sign(na - nb);
}

int Collate(void*, int na, const void* pa, int nb, const void* pb) {
  const auto* a = static_cast<const char*>(pa);
  const auto* b = static_cast<const char*>(pb);
  if (IsAscii(a, na) && IsAscii(b, nb)) return CompareAscii(a, na, b, nb);
  return CompareCaseInsensitive(QString::fromUtf8(a, na), QString::fromUtf8(b, nb));
}

}  // namespace

int CompareCaseInsensitive(QStringView a, QStringView b) {
  const int primary = Sign(BaseLetters(a).compare(BaseLetters(b)));
  if (primary != 0) return primary;
  return Sign(a.toString().toCaseFolded().compare(b.toString().toCaseFolded()));
}

void RegisterCollations(sqlite3* db) {
  // SQLite keeps collations per connection, so this must run on each one before it uses an index
  // that names the collation.
  sqlite3_create_collation(db, kCaseInsensitiveCollation, SQLITE_UTF8, nullptr, &Collate);
}

}  // namespace gardix::platform::db
