/*
 * Finds a component package, loads it as a shared library and calls its exported routines by name.
 * LoadPackage trades interface versions with the registration routine and turns each failure into
 * a message, while PackageEngineVersion asks for a version without registering anything.
 */
#include "designer/package.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include "platform/design/Registry.h"

namespace gardix::designer {

namespace {

// Looked up as plain symbol names, so a package must export both routines without C++ name
// mangling.
constexpr char kRegisterRoutine[] = "GardixRegisterPackage";
constexpr char kEngineVersionRoutine[] = "GardixEngineVersion";

}  // namespace

QString DefaultPackage() {
  // Built, the library is in ../lib; installed, in the tree's library directory.
  for (const char* dir : {"/../lib/", "/../" GARDIX_INSTALL_LIBDIR "/"}) {
    const QString candidate = QCoreApplication::applicationDirPath() + QLatin1String(dir) +
                              QStringLiteral(GARDIX_PACKAGE_FILE);
    // The canonical path drops the "/../" and resolves links, so messages and the help text show
    // the real file.
    if (QFileInfo::exists(candidate)) return QFileInfo(candidate).canonicalFilePath();
  }
  // A bare file name leaves the search to the system's loader.
  return QStringLiteral(GARDIX_PACKAGE_FILE);
}

QString LoadPackage(const QString& path) { return LoadPackage(path, platform::design::kDesignerInterfaceVersion); }

QString LoadPackage(const QString& path, int designerInterfaceVersion) {
  // Kept loaded for the life of the process: the registry holds its classes and editors.
  QLibrary library(path);
  if (!library.load()) return QStringLiteral("Cannot load the package %1: %2").arg(path, library.errorString());
  using RegisterFunction = int (*)(int designerInterfaceVersion);
  const auto registerPackage = reinterpret_cast<RegisterFunction>(library.resolve(kRegisterRoutine));
  if (registerPackage == nullptr) {
    return QStringLiteral("%1 is not a component package: it has no %2").arg(path, QLatin1String(kRegisterRoutine));
  }
  // Each side learns the other's version: the package gets the designer's as the argument and
  // returns its own.
  const int packageVersion = registerPackage(designerInterfaceVersion);
  if (packageVersion != designerInterfaceVersion) {
    return QStringLiteral("The package %1 speaks designer interface %2, this designer %3: "
                          "use a gardix-designer built with the same Gardix version")
        .arg(path)
        .arg(packageVersion)
        .arg(designerInterfaceVersion);
  }
  return {};
}

QString PackageEngineVersion(const QString& path) {
  QLibrary library(path);
  if (!library.load()) return {};
  using VersionFunction = const char* (*)();
  const auto version = reinterpret_cast<VersionFunction>(library.resolve(kEngineVersionRoutine));
  // A missing routine gives an empty string, and so does a null result, which fromUtf8 accepts.
  return version ? QString::fromUtf8(version()) : QString();
}

}  // namespace gardix::designer
