/*
 * Finds and masks passwords in connection URIs by matching text, without parsing the URI. ShownUri
 * rewrites what it finds, while PasswordOptionIn names the first find and changes nothing. Both
 * use the same user-info pattern and the same walk over the query's options, so a change to either
 * helper affects display and refusal together.
 */
#include "platform/core/ConnectionText.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace gardix::platform::core {

namespace {

bool IsUri(const QString& directory) { return directory.contains(QStringLiteral("://")); }

const QRegularExpression& UserInfoPassword() {
  static const QRegularExpression pattern(QStringLiteral("^([a-zA-Z][a-zA-Z0-9+.-]*://[^:@/?]*):[^@/?]+@"));
  return pattern;
}

// Calls `found(part, name)` for each password-like option of the query that has a value.
template <typename Found>
void EachPasswordOption(QStringList& parts, Found found) {
  for (QString& part : parts) {
    const qsizetype eq = part.indexOf(u'=');
    if (eq < 0 || eq + 1 == part.size()) continue;
    // Decoded first, so that an option spelled "ssl%70assword" is recognised as "sslpassword".
    const QString keyword = QUrl::fromPercentEncoding(part.left(eq).toUtf8()).trimmed();
    if (IsPasswordOption(keyword)) found(part, keyword);
  }
}

}  // namespace

bool IsPasswordOption(const QString& keyword) {
  return keyword.contains(QStringLiteral("password"), Qt::CaseInsensitive);
}

QString UriPasswordRefused(const QString& option) {
  return QStringLiteral("a connection URI must not hold a password (%1 given); give the role's password as the table "
                        "password or in ~/.pgpass, an SSL key's in a file of its own")
      .arg(option);
}

QString ShownUri(const QString& directory) {
  if (!IsUri(directory)) return directory;
  QString shown = directory;
  shown.replace(UserInfoPassword(), QStringLiteral("\\1:***@"));
  const qsizetype query = shown.indexOf(u'?');
  if (query < 0) return shown;
  QStringList parts = shown.mid(query + 1).split(u'&');
  // The parts are changed in place, keeping the option's own spelling, and are joined again below.
  EachPasswordOption(parts, [](QString& part, const QString&) { part = part.left(part.indexOf(u'=') + 1) + "***"; });
  return shown.left(query + 1) + parts.join(u'&');
}

QString PasswordOptionIn(const QString& directory) {
  if (!IsUri(directory)) return {};
  if (UserInfoPassword().match(directory).hasMatch()) return QStringLiteral("password");
  const qsizetype query = directory.indexOf(u'?');
  if (query < 0) return {};
  QStringList parts = directory.mid(query + 1).split(u'&');
  QString first;
  EachPasswordOption(parts, [&first](QString&, const QString& keyword) {
    if (first.isEmpty()) first = keyword;
  });
  return first;
}

}  // namespace gardix::platform::core
