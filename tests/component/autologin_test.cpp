// Its own program: ending the application is process-wide and cannot be undone.
#include <gtest/gtest.h>

#include "component/ComponentTestSupport.h"
#include "gardix/gardix.h"
#include "platform/core/Application.h"
#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"

using namespace gardix;
using namespace gardix::test;
using platform::core::Application;

namespace {

class AutoLoginTest : public UsersTableTest {
 protected:
  void LoadWithAutoLogin(GuiDriver& driver) {
    Gardix().SetAutoLogin(true);
    Gardix().Loaded();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  }
};

}  // namespace

// Declared first: once the application has been told to end it stays so.
TEST_F(AutoLoginTest, ASuccessfulLoginWhenLoadedKeepsTheApplicationRunning) {
  ASSERT_FALSE(Application().Terminated());
  GuiDriver driver;
  QueueLogin(driver, "alice", "Secret1");
  LoadWithAutoLogin(driver);
  EXPECT_EQ(Gardix().CurrentUser()->UserName, "alice");
  EXPECT_FALSE(Application().Terminated());
}

TEST_F(AutoLoginTest, ACancelledLoginWhenLoadedEndsTheApplication) {
  ASSERT_FALSE(Application().Terminated());
  GuiDriver driver;
  driver.OnDialog([](QWidget* dialog) { GuiDriver::Click(dialog, "CancelBtn"); });
  LoadWithAutoLogin(driver);
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_TRUE(Gardix().CurrentUser()->UserName.isEmpty());
  EXPECT_TRUE(Application().Terminated());
}
