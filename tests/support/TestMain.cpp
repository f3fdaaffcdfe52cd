// main() of every test program: a QApplication on the offscreen platform (also when
// gtest_discover_tests lists the tests at build time), a low hashing cost and a cheap
// table key derivation (support/ScopedSetting.h turns it off where a test needs the real one).
// Started as a child (see ChildProcess.h), it runs that one scenario instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ChildProcess.h"
#include "platform/core/QtCompat.h"
#include "testing/GuiDriver.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("GARDIX_PWHASH_OPSLIMIT", "1", 0);
  setenv("GARDIX_PWHASH_MEMLIMIT", "8192", 0);
  setenv("GARDIX_TEST_KDF_ITER", "64", 0);
  QApplication app(argc, argv);
  gardix::platform::core::UseDesktopDefaultFont();
  if (const QString child = gardix::test::RequestedChild(); !child.isEmpty()) {
    return gardix::test::RunRequestedChild(child);
  }
  gardix::test::GuiDriver::SetMissingControlReport(
      [](const QString& problem) { ADD_FAILURE() << problem.toStdString(); });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
