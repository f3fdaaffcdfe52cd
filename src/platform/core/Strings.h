#pragma once
// Our non-Qt layers speak UTF-8 std::string; the widgets speak QString.
#include <QString>
#include <string>
#include <string_view>

namespace gardix::platform::core {

inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace gardix::platform::core
