#pragma once
// The text of a program's --version: its own version, the Qt it runs on and the
// table engine's version as the running program has it.
#include <QString>
#include <QtGlobal>

#include "gardix_version.h"

namespace gardix::platform::core {

inline QString VersionText(const QString& program, const QString& engineLabel, const QString& engine) {
  return QStringLiteral("%1 %2\nQt %3 (%4)\n%5: %6\n")
      .arg(program, QStringLiteral(GARDIX_VERSION), QString::fromLatin1(qVersion()),
           QStringLiteral("build " QT_VERSION_STR), engineLabel, engine.isEmpty() ? QStringLiteral("?") : engine);
}

}  // namespace gardix::platform::core
