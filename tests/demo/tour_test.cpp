// The demo's headless tour, as scripts/demo runs it without a display: a users
// table made by gardixsetup, logins and every dialog, one picture each.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(DemoTour, SavesAPictureOfEveryDialog) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  QProcess tour;
  tour.start(QStringLiteral(GARDIX_BIN_DIR "/gardix-demo-tour"), {QStringLiteral("--tour"), out.path()});
  // One process goes through the whole tour, hence the five minutes. A program that cannot start
  // or hangs ends the test here, before any picture is looked for.
  ASSERT_TRUE(tour.waitForFinished(300000)) << tour.errorString().toStdString();
  EXPECT_EQ(tour.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tour.exitCode(), 0) << tour.readAllStandardError().toStdString();

  // A picture the tour renames or drops fails under its name; an additional one goes unnoticed
  // until it is listed here.
  for (const char* name : {"login.png", "login-invalid-password.png", "login-invalid-user.png", "demo-main.png",
                           "demo-user-menu.png", "change-password.png", "change-password-mismatch.png",
                           "password-changed.png", "access-levels.png", "demo-main-master.png", "users-admin.png",
                           "users-admin-by-real-name.png", "users-admin-by-access-level.png",
                           "users-admin-delete.png", "users-admin-data.png", "users-admin-log.png", "new-user.png",
                           "new-user-created.png", "demo-main-new-user.png", "setup.png", "designer.png"}) {
    // QImage is null and 0 wide for a file that is missing or cannot be decoded, so both checks
    // fail then. The width also catches a picture that loads but is narrower than 100 pixels.
    const QImage picture(out.filePath(QString::fromLatin1(name)));
    EXPECT_FALSE(picture.isNull()) << name;
    EXPECT_GE(picture.width(), 100) << name;
  }
}

}  // namespace
