#pragma once
// Our non-Qt layers speak UTF-8 std::string; the widgets speak QString.
#include <QString>
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace gardix::platform::core {

inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// The UTF-16 code units of `text`, in place: valid while `text` lives unchanged.
inline std::u16string_view Utf16View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// C0, DEL and C1 (Unicode's Cc): a name holding one can be neither typed nor shown,
// and the stores do not agree on where such a text ends (the server stops at a NUL).
inline bool IsControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }

inline bool HasControlCharacter(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), IsControlCharacter);
}

}  // namespace gardix::platform::core
