#pragma once
// Numbered string tables. A text is looked up at the moment of use through Qt's
// translation system: context = the table's context, source = the English text,
// disambiguation = the number, so equal texts under different numbers translate apart.
#include <QString>
#include <QStringList>
#include <span>

namespace gardix::platform::ui {

struct StringEntry {
  int id;
  const char* text;  // UTF-8 source text
};

// Registers a table (entries must outlive the process, e.g. a static array).
void RegisterStringTable(const char* context, std::span<const StringEntry> entries);

// The (translated) text of `id`; empty for an unknown number.
QString LoadStr(int id);

// Fills each "%s" of `format` in order with the arguments, inserted verbatim;
// "%%" gives "%". A "%s" without an argument gives nothing, extra arguments are
// ignored: a translation that miscounts never stops the program.
QString FmtStr(const QString& format, const QStringList& args);

}  // namespace gardix::platform::ui
