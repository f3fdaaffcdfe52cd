#pragma once
// The base of our exceptions: a std::runtime_error whose message is UTF-8 text,
// given back as a QString by Message().
#include <QString>
#include <stdexcept>

#include "gardix_export.h"

namespace gardix::platform::core {

class GARDIX_EXPORT Exception : public std::runtime_error {
 public:
  explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromUtf8(what()); }
};

}  // namespace gardix::platform::core
