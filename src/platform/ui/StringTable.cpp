/*
 * Keeps number-to-text entries in one process-wide hash: registration fills it, and LoadStr asks
 * Qt for the translation at each call. Only pointers are stored, and registering a number again
 * replaces its earlier entry.
 */
#include "platform/ui/StringTable.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>

namespace gardix::platform::ui {

namespace {

struct Registered {
  const char* context;
  const char* text;
};

QHash<int, Registered>& Tables() {
  // Built on the first call, so a table can register even while other static objects are still
  // being initialized.
  static QHash<int, Registered> tables;
  return tables;
}

}  // namespace

void RegisterStringTable(const char* context, std::span<const StringEntry> entries) {
  for (const StringEntry& entry : entries) Tables().insert(entry.id, Registered{context, entry.text});
}

QString LoadStr(int id) {
  const auto it = Tables().constFind(id);
  if (it == Tables().constEnd()) return {};
  const QByteArray number = QByteArray::number(id);
  return QCoreApplication::translate(it->context, it->text, number.constData());
}

QString FmtStr(const QString& format, const QStringList& args) {
  QString result;
  result.reserve(format.size());
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c != QLatin1Char('%') || i + 1 == format.size()) {
      result += c;
      continue;
    }
    const QChar directive = format.at(i + 1);
    if (directive == QLatin1Char('s')) {
      if (next < args.size()) result += args.at(next);
      ++next;
      ++i;
    } else if (directive == QLatin1Char('%')) {
      result += c;
      ++i;
    } else {
      // Only the % is written here; the next round takes the character after it, so "5%d" stays
      // "5%d".
      result += c;
    }
  }
  return result;
}

}  // namespace gardix::platform::ui
