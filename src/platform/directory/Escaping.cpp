/*
 * Turns a typed name or value into text that can be set inside a DN, a search filter or a bind
 * name. The two escapers change characters and never refuse, while BindIdentity does the refusing:
 * it checks the whole name first, then escapes it only when the template is a DN.
 */
#include "platform/directory/Escaping.h"

#include <QStringList>

#include "platform/core/Strings.h"

namespace gardix::platform::directory {

namespace {

const QString kPlaceholder = QStringLiteral("%u");

// A high surrogate followed at once by a low one is stepped over as a pair, so a surrogate met on
// its own is a lone half. Empty text passes; BindIdentity tests for that itself.
bool IsValidUtf16(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++i;
    } else if (text.at(i).isSurrogate()) {
      return false;
    }
  }
  return true;
}

bool FitsPrincipalName(const QString& name) {
  for (const QChar c : name) {
    if (c == QLatin1Char('@') || c == QLatin1Char('\\') || c == QLatin1Char('/') || core::IsControlCharacter(c))
      return false;
  }
  return true;
}

}  // namespace

QString EscapeDnValue(const QString& value) {
  static const QString kSpecial = QStringLiteral(",+\"\\<>;=");
  QString out;
  out.reserve(value.size() + 8);
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    const bool edgeBlank = c == QLatin1Char(' ') && (i == 0 || i == value.size() - 1);
    if (c.unicode() == 0) {
      out += QStringLiteral("\\00");
    } else if (kSpecial.contains(c) || edgeBlank || (i == 0 && c == QLatin1Char('#'))) {
      out += QLatin1Char('\\');
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

QString EscapeFilterValue(const QString& value) {
  QString out;
  out.reserve(value.size() + 8);
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '*': out += QStringLiteral("\\2a"); break;
      case '(': out += QStringLiteral("\\28"); break;
      case ')': out += QStringLiteral("\\29"); break;
      case '\\': out += QStringLiteral("\\5c"); break;
      case 0: out += QStringLiteral("\\00"); break;
      default: out += c;
    }
  }
  return out;
}

QString BindIdentity(const QString& bindTemplate, const QString& typedName) {
  if (!bindTemplate.contains(kPlaceholder) || typedName.isEmpty() || !IsValidUtf16(typedName)) return {};
  const bool isDn = bindTemplate.contains(QLatin1Char('='));
  if (!isDn && !FitsPrincipalName(typedName)) return {};
  // Split first: a "%u" inside the name stays as typed.
  return bindTemplate.split(kPlaceholder).join(isDn ? EscapeDnValue(typedName) : typedName);
}

}  // namespace gardix::platform::directory
