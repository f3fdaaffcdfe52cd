// TGardix's signals as a host sees them: connected with QObject::connect, counted
// across a session with every window, sent only for what the user really did.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <initializer_list>

#include "component/ComponentTestSupport.h"
#include "gardix/gardix.h"
#include "platform/ui/ModalResult.h"
#include "testing/GuiDriver.h"

using namespace gardix;
using namespace gardix::test;
using platform::ui::mrOk;
using platform::ui::mrYes;

namespace {

// What a host that updates its menus on the signals would have seen.
struct Heard {
  QStringList loggedIn;     // UserName of the current user when told
  QStringList loginFailed;  // the user names refused
  int passwordChanged = 0;
  int usersChanged = 0;

  explicit Heard(TGardix& gardix) {
    QObject::connect(&gardix, &TGardix::loggedIn, [this](const TUser& user) { loggedIn << user.UserName; });
    QObject::connect(&gardix, &TGardix::loginFailed, [this](const QString& name) { loginFailed << name; });
    QObject::connect(&gardix, &TGardix::passwordChanged, [this] { ++passwordChanged; });
    QObject::connect(&gardix, &TGardix::usersChanged, [this] { ++usersChanged; });
  }
};

void ChangePassword(QWidget* dialog, const QString& old, const QString& now) {
  GuiDriver::Type(dialog, "SenhaAntiga", old);
  GuiDriver::Type(dialog, "Password1", now);
  GuiDriver::Type(dialog, "Password2", now);
  GuiDriver::Click(dialog, "OKBtn");
}

class SignalsTest : public UsersTableTest {
 protected:
  // Runs `operation` while `queue` has put the answers to its windows and boxes in turn.
  void Run(const std::function<void()>& operation, const std::function<void(GuiDriver&)>& queue) {
    GuiDriver driver;
    queue(driver);
    operation();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  }
};

}  // namespace

TEST_F(SignalsTest, EachSignalComesOncePerThingTheUserDid) {
  Heard heard(Gardix());

  // One unknown user, one wrong password, then the right one: two refusals, one login.
  Run([&] { EXPECT_TRUE(Gardix().Login()); },
      [](GuiDriver& d) {
        QueueLogin(d, "nobody", "x");
        d.Answer(mrOk);
        QueueLogin(d, "alice", "wrong");
        d.Answer(mrOk);
        QueueLogin(d, "alice", "Secret1");
      });
  EXPECT_EQ(heard.loginFailed, QStringList({"nobody", "alice"}));
  EXPECT_EQ(heard.loggedIn, QStringList{"alice"});

  // A cancelled login and a cancelled password change say nothing.
  const auto cancel = [](GuiDriver& d) { d.OnDialog([](QWidget* w) { GuiDriver::Click(w, "CancelBtn"); }); };
  Run([&] { EXPECT_FALSE(Gardix().Login()); }, cancel);
  Run([&] { Gardix().ChangeUserPassword(); }, cancel);
  EXPECT_EQ(heard.loggedIn.size(), 1);
  EXPECT_EQ(heard.passwordChanged, 0);

  Run([&] { Gardix().ChangeUserPassword(); },
      [](GuiDriver& d) { d.OnDialog([](QWidget* w) { ChangePassword(w, "Secret1", "n3w"); }).Answer(mrOk); });
  EXPECT_EQ(heard.passwordChanged, 1);

  // An administration session that only looks stores nothing; one that deletes a user does.
  Run([&] { Gardix().UsersAdm(); }, [](GuiDriver& d) { d.OnDialog([](QWidget* w) { GuiDriver::Click(w, "sbExit"); }); });
  EXPECT_EQ(heard.usersChanged, 0);
  Run([&] { Gardix().UsersAdm(); },
      [](GuiDriver& d) {
        d.OnDialog([](QWidget* w) {
           GuiDriver::Click(w, "sbDeleteUser");
           GuiDriver::Click(w, "sbExit");
         })
            .Answer(mrYes)
            .Answer(mrOk);
      });
  EXPECT_EQ(heard.usersChanged, 1);

  EXPECT_EQ(heard.loginFailed.size(), 2) << "nothing after the login was a refused attempt";
}

TEST_F(SignalsTest, PropertyNotificationsComeOnlyForAChange) {
  QStringList told;
  QObject::connect(&Gardix(), &TGardix::tableDirChanged, [&](const QString& dir) { told << "dir " + dir; });
  QObject::connect(&Gardix(), &TGardix::tableNameChanged, [&](const QString& name) { told << "name " + name; });
  QObject::connect(&Gardix(), &TGardix::tablePasswordChanged, [&] { told << "password"; });
  QObject::connect(&Gardix(), &TGardix::useAppDirChanged, [&](bool on) { told << QStringLiteral("appdir %1").arg(on); });

  Gardix().SetTableDir(Gardix().TableDir());
  Gardix().SetTableName(Gardix().TableName());
  Gardix().SetTablePassword(kTablePassword);
  Gardix().SetUseAppDir(false);
  EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();

  Gardix().SetTablePassword(QStringLiteral("other"));
  Gardix().SetUseAppDir(true);
  Gardix().SetUseAppDir(false);
  EXPECT_EQ(told, QStringList({"password", "appdir 1", "appdir 0"}));
}
