#include "designer/package.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace gardix::designer {

namespace {

constexpr char kRegisterRoutine[] = "GardixRegisterPackage";

}  // namespace

QString DefaultPackage() {
  const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/" GARDIX_PACKAGE_FILE);
  return QFileInfo::exists(built) ? QFileInfo(built).canonicalFilePath() : QStringLiteral(GARDIX_PACKAGE_FILE);
}

QString LoadPackage(const QString& path) {
  // Kept loaded for the life of the process: the registry holds its classes and editors.
  QLibrary library(path);
  if (!library.load()) return QStringLiteral("Cannot load the package %1: %2").arg(path, library.errorString());
  using RegisterFunction = void (*)();
  const auto registerPackage = reinterpret_cast<RegisterFunction>(library.resolve(kRegisterRoutine));
  if (registerPackage == nullptr) {
    return QStringLiteral("%1 is not a component package: it has no %2").arg(path, QLatin1String(kRegisterRoutine));
  }
  registerPackage();
  return {};
}

}  // namespace gardix::designer
