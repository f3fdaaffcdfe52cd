#pragma once
// Loading a component package: the library is opened and its registration routine
// (GardixRegisterPackage) is called, which fills the design registry.
#include <QString>

namespace gardix::designer {

// The package built with this program (lib/ beside bin/), else the one the loader finds.
QString DefaultPackage();

// Empty on success, else why the package could not be used: a package speaking
// another designer interface version than `designerInterfaceVersion` (by default
// this program's own) is refused and registers nothing.
QString LoadPackage(const QString& path);
QString LoadPackage(const QString& path, int designerInterfaceVersion);

// The table engine's version that the package reports, or empty when it cannot tell.
QString PackageEngineVersion(const QString& path);

}  // namespace gardix::designer
