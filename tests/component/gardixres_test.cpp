/*
 * Checks the numbered message texts that LoadStr returns, in English and with the Brazilian
 * Portuguese translation installed. The tests walk the range from SFirstMessage to SLastMessage
 * and let IsMessageNumber tell the gaps from the messages, so a number added later is tested
 * without a new case. The message table has to be registered before a text is loaded, and the
 * translator is application-wide state that a test puts in after that and takes out again.
 */
#include "component/gardixres.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "platform/ui/Dialogs.h"
#include "platform/ui/StringTable.h"
#include "testing/GuiDriver.h"

using namespace gardix;
using platform::ui::FmtStr;
using platform::ui::LoadStr;

namespace {

class MessageTableTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureMessageTable(); }
};

class PortugueseTest : public MessageTableTest {
 protected:
  // Overrides the base SetUp, hence the explicit call to it. If the load fails, ASSERT_TRUE leaves
  // SetUp and gtest skips the test body but still runs TearDown, where removing a translator that
  // was not installed just returns false.
  void SetUp() override {
    MessageTableTest::SetUp();
    ASSERT_TRUE(translator_.load(QStringLiteral(GARDIX_QM_DIR "/gardix_pt_BR.qm")));
    QCoreApplication::installTranslator(&translator_);
  }
  void TearDown() override { QCoreApplication::removeTranslator(&translator_); }

  // Qt keeps a pointer to the installed translator, so it has to live as long as the test;
  // TearDown takes it out before the fixture is destroyed.
  QTranslator translator_;
};

}  // namespace

TEST_F(MessageTableTest, EveryNumberOfTheRangeHasATextAndNoOther) {
  // Comparing the two flags tests both directions: a message without a text fails, and so does a
  // text under a gap number.
  for (int id = SFirstMessage; id <= SLastMessage; ++id) EXPECT_EQ(LoadStr(id).isEmpty(), !IsMessageNumber(id)) << id;
  EXPECT_TRUE(LoadStr(SFirstMessage - 1).isEmpty());
  EXPECT_TRUE(LoadStr(SLastMessage + 1).isEmpty());
  EnsureMessageTable();  // a second registration changes nothing
  EXPECT_EQ(LoadStr(SLoginTitle), "Access to the system");
}

TEST_F(MessageTableTest, FormattedTextsTakeTheirArgumentsVerbatim) {
  struct Case {
    int id;
    QStringList args;
    QString expected;
  };
  // The last row passes an argument that itself holds %s. It has to come out as given, so inserted
  // text must not be read again as a format.
  const Case cases[] = {
      {SMissingTableName, {"Gardix1"}, "Missing property TableName in Gardix1"},
      {SMissingTableDir, {"Gardix1"}, "Missing property Tabledir in Gardix1"},
      {SCouldNotOpenTable, {"USERS", "/data/"}, "Could not open table USERS in /data/"},
      {SConfirmDeleteUser, {"50%s off"}, "You want really eliminate user 50%s off ?"},
  };
  for (const Case& c : cases) EXPECT_EQ(FmtStr(LoadStr(c.id), c.args), c.expected) << c.id;
}

TEST_F(MessageTableTest, OnlyTheFormatsHavePlaceholders) {
  for (int id = SFirstMessage; id <= SLastMessage; ++id) {
    if (!IsMessageNumber(id)) continue;
    // A new text with a placeholder has to be added here, or the comparison below fails for its
    // number.
    const bool formatted = id == SMissingTableName || id == SMissingTableDir || id == SCouldNotOpenTable ||
                           id == SConfirmDeleteUser || id == SNameHoldsControlCharacter || id == SLoginWaiting ||
                           id == SLockedSince || id == SPolicyLine || id == STrailPastRetention ||
                           id == SPasswordTooShort || id == SPasswordTooLong || id == SPasswordTooLongNormalized ||
                           id == SPasswordPolicyLine || id == SLockLine || id == SConfirmIdentityLine ||
                           id == SDirectoryUnreachable || id == SDirectoryUntrusted || id == SDirectoryFailed ||
                           id == SDirectoryLine || id == SDirectoryLevelsLine;
    EXPECT_EQ(LoadStr(id).contains("%s"), formatted) << id;
  }
}

TEST_F(PortugueseTest, TheTranslationReplacesEveryTextWithoutCodeChanges) {
  EXPECT_EQ(LoadStr(SLoginTitle), QString::fromUtf8("Acesso ao Sistema"));
  EXPECT_EQ(LoadStr(SChangePwdTitle), QString::fromUtf8("Mudança de Senha"));
  // Equal English texts under different numbers translate apart.
  EXPECT_EQ(LoadStr(SLoginOk), "OK");
  EXPECT_EQ(LoadStr(SDataChangePasswordButton), "&Mudar Senha");
  EXPECT_EQ(LoadStr(SChangePasswordCaption), "Mudar Senha");

  // With the translator out, the same LoadStr calls give the English texts. The list takes one
  // entry per number, gaps included, which keeps id - SFirstMessage a valid index into it.
  QCoreApplication::removeTranslator(&translator_);
  QStringList english;
  for (int id = SFirstMessage; id <= SLastMessage; ++id) english << LoadStr(id);
  QCoreApplication::installTranslator(&translator_);

  for (int id = SFirstMessage; id <= SLastMessage; ++id) {
    if (!IsMessageNumber(id)) continue;
    const QString translated = LoadStr(id);
    const QString& source = english[id - SFirstMessage];
    EXPECT_NE(translated, source) << id << " is not translated";
    EXPECT_EQ(translated.count("%s"), source.count("%s")) << id;
  }
}

TEST_F(PortugueseTest, TheConfirmCaptionDiffersFromTheChangeCaptionsInEveryLanguage) {
  // The in-place password change reads its state back from the button caption.
  for (bool portuguese : {true, false}) {
    // Portuguese has to come first, because the removal lasts for the rest of the test.
    if (!portuguese) QCoreApplication::removeTranslator(&translator_);
    EXPECT_NE(LoadStr(SConfirmPasswordCaption), LoadStr(SChangePasswordCaption)) << portuguese;
    EXPECT_NE(LoadStr(SConfirmPasswordCaption), LoadStr(SDataChangePasswordButton)) << portuguese;
  }
}

// A host that loads the component's translation gets Portuguese box titles and buttons.
TEST_F(PortugueseTest, MessageBoxTitlesAndButtonsFollowTheTranslation) {
  using namespace platform::ui;
  const std::pair<TMsgDlgType, QString> titles[] = {{mtWarning, "Aviso"},
                                                    {mtError, "Erro"},
                                                    {mtInformation, QString::fromUtf8("Informação")},
                                                    {mtConfirmation, QString::fromUtf8("Confirmação")}};
  gardix::test::GuiDriver driver;
  // MessageDlg returns only once its box is answered, so one answer per box is queued beforehand.
  for (std::size_t i = 0; i < std::size(titles); ++i) driver.Answer(mrYes);
  for (const auto& [type, title] : titles) MessageDlg(QStringLiteral("?"), type, {mbYes, mbNo}, 0);
  ASSERT_EQ(driver.Boxes().size(), std::size(titles));
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    EXPECT_EQ(driver.Boxes()[i].title, titles[i].second) << i;
    EXPECT_EQ(driver.Boxes()[i].buttons, QStringList({"&Sim", QString::fromUtf8("&Não")})) << i;
  }
}
