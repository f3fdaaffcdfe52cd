#pragma once
// The base of Gardix's exceptions: a std::runtime_error whose message is UTF-8 text,
// given back as a QString by Message().
#include <QString>
#include <stdexcept>

#include "gardix/gardix_export.h"

namespace gardix {

// What every Gardix error derives from; catch it to catch them all.
class GARDIX_EXPORT Exception : public std::runtime_error {
 public:
  explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
  // The message as given to the constructor.
  QString Message() const { return QString::fromUtf8(what()); }
};

}  // namespace gardix

