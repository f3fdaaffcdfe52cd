// Loading a component package: a designer built for another designer interface is
// refused with a message that names both versions, and nothing is registered.
#include <gtest/gtest.h>

#include <QStringList>

#include "designer/package.h"
#include "platform/design/Registry.h"
#include "support/QtPrinters.h"

namespace gardix::designer {
namespace {

TEST(PackageTest, ADesignerOfAnotherInterfaceIsRefusedAndTheSameOneRegisters) {
  const int ours = platform::design::kDesignerInterfaceVersion;
  for (const int other : {ours - 1, ours + 1}) {
    const QString error = LoadPackage(DefaultPackage(), other);
    EXPECT_TRUE(error.contains(QStringLiteral("speaks designer interface %1, this designer %2").arg(ours).arg(other)))
        << error.toStdString();
    EXPECT_TRUE(platform::design::PalettePages().isEmpty()) << "a refused package registers nothing";
  }
  EXPECT_EQ(LoadPackage(DefaultPackage()), QString());
  EXPECT_EQ(platform::design::PalettePages(), QStringList{QStringLiteral("Stellwork")});
}

}  // namespace
}  // namespace gardix::designer
