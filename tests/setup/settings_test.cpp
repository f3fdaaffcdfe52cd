// Where the initial master password comes from, and what is refused.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <optional>

#include "SetupTestUtil.h"
#include "setup/settings.h"

namespace gardix {
namespace {

// For the three sources, nullopt means not set at all, while an engaged but empty value means set
// to nothing. EmptyEnvRefused depends on that difference.
struct MasterPasswordCase {
  const char* name;
  std::optional<QByteArray> file;  // content of the --master-password-file
  std::optional<QByteArray> env;
  std::optional<QString> config;
  std::optional<QString> expected;  // nullopt: refused
};

class InitialMasterPasswordTest : public ::testing::TestWithParam<MasterPasswordCase> {
 protected:
  // QSettings paths have to be redirected before the first QSettings object is made, otherwise the
  // config cases could write to the user's real settings. The variable is cleared because a value
  // inherited from the shell would win over the config and default cases.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp_.path());
    qunsetenv(kMasterPasswordEnv);
  }
  void TearDown() override { qunsetenv(kMasterPasswordEnv); }

  QTemporaryDir tmp_;
};

TEST_P(InitialMasterPasswordTest, ComesFromTheFirstSourceThatIsSet) {
  const MasterPasswordCase& c = GetParam();
  // Without a file in the case this stays an empty string, which InitialMasterPassword has to take
  // as no file given and go on to the environment.
  QString file;
  if (c.file) {
    file = tmp_.filePath(QStringLiteral("master-password"));
    test::WriteSecretFile(file, *c.file);
  }
  if (c.env) qputenv(kMasterPasswordEnv, *c.env);
  if (c.config) {
    QSettings settings(QStringLiteral("Gardix"), QStringLiteral("gardixsetup"));
    settings.setValue(QString::fromLatin1(kMasterPasswordSettingsKey), *c.config);
    settings.sync();
  }

  if (c.expected) {
    EXPECT_EQ(InitialMasterPassword(file), *c.expected);
  } else {
    EXPECT_THROW(InitialMasterPassword(file), ESetupConfigError);
  }
}

// The limit is ten characters, not bytes: the accented case is 20 bytes in UTF-8 and passes, while
// "senha-de-11" has 11 characters and is refused. One line ending is removed, so "two\n\n" keeps a
// newline and "\n" becomes empty. An empty source is refused instead of falling through to the
// next one, even with "from-conf" configured.
INSTANTIATE_TEST_SUITE_P(
    Sources, InitialMasterPasswordTest,
    ::testing::Values(
        MasterPasswordCase{"FileFirst", "from-file\n", "from-env", QStringLiteral("from-conf"),
                           QStringLiteral("from-file")},
        MasterPasswordCase{"FileWithCrLf", "crlf\r\n", std::nullopt, std::nullopt, QStringLiteral("crlf")},
        MasterPasswordCase{"OnlyOneNewlineStripped", "two\n\n", std::nullopt, std::nullopt,
                           QStringLiteral("two\n")},
        MasterPasswordCase{"EnvBeforeConfig", std::nullopt, "from-env", QStringLiteral("from-conf"),
                           QStringLiteral("from-env")},
        MasterPasswordCase{"Config", std::nullopt, std::nullopt, QStringLiteral("from-conf"),
                           QStringLiteral("from-conf")},
        MasterPasswordCase{"DefaultHasSixCharacters", std::nullopt, std::nullopt, std::nullopt,
                           QStringLiteral("gardix")},
        MasterPasswordCase{"TenCharacters", "senha-de10", std::nullopt, std::nullopt,
                           QStringLiteral("senha-de10")},
        MasterPasswordCase{"TenAccentedCharacters", "çãõéíúâêôà", std::nullopt, std::nullopt,
                           QStringLiteral("çãõéíúâêôà")},
        MasterPasswordCase{"ElevenRefused", "senha-de-11", std::nullopt, std::nullopt, std::nullopt},
        MasterPasswordCase{"EmptyFileRefused", "\n", std::nullopt, std::nullopt, std::nullopt},
        MasterPasswordCase{"EmptyEnvRefused", std::nullopt, "", QStringLiteral("from-conf"), std::nullopt},
        MasterPasswordCase{"LongConfigRefused", std::nullopt, std::nullopt, QStringLiteral("much-too-long"),
                           std::nullopt}),
    [](const ::testing::TestParamInfo<MasterPasswordCase>& info) { return std::string(info.param.name); });

// A path that was given but cannot be read is an error, not a reason to try the next source.
TEST(InitialMasterPassword, AMissingFileIsRefused) {
  EXPECT_THROW(InitialMasterPassword(QStringLiteral("/nonexistent/gardix-master")), ESetupConfigError);
}

}  // namespace
}  // namespace gardix
