/*
 * Covers texts looked up by number and the %s formatter. One table is registered for the whole
 * suite, then read with no translator, with a translation installed and after its removal, so a
 * text cached at first use would show. The formatter runs on its own over a list of cases.
 */
#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <array>

namespace gardix::platform::ui {
namespace {

// Equal texts under different numbers, as a message table has them.
constexpr std::array<StringEntry, 4> kTable{{
    {1, "User Name"},
    {2, "User Name"},
    {3, "Not translated"},
    {4, "Could not open %s"},
}};

class StringTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterStringTable("PlatformTest", kTable); }
};

TEST_F(StringTableTest, InstalledTranslationReplacesTextsByNumberWithoutCodeChanges) {
  const QStringList english{LoadStr(1), LoadStr(2), LoadStr(3), LoadStr(4)};
  EXPECT_EQ(english, QStringList({"User Name", "User Name", "Not translated", "Could not open %s"}));
  EXPECT_EQ(LoadStr(99), QString()) << "unknown number";

  QTranslator translator;
  ASSERT_TRUE(translator.load(QStringLiteral("platform_ui_test"), QStringLiteral(GARDIX_QM_DIR)));
  ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
  const QStringList translated{LoadStr(1), LoadStr(2), LoadStr(3), FmtStr(LoadStr(4), {"USERS.DB"})};
  // The texts are collected before this point because the last check needs the English text back.
  QCoreApplication::removeTranslator(&translator);

  // Numbers 1 and 2 share their English text but not their translation, so the lookup has to go by
  // number. Number 3 has no translation and falls back to its source text.
  EXPECT_EQ(translated, QStringList({QStringLiteral("Nome de Usuário"), QStringLiteral("Usuário"),
                                     QStringLiteral("Not translated"), QStringLiteral("Não foi possível abrir USERS.DB")}));
  EXPECT_EQ(LoadStr(1), "User Name") << "looked up again at each use";
}

TEST(FmtStr, FillsPlaceholdersInOrderWithArgumentsVerbatim) {
  struct Case {
    const char* format;
    QStringList args;
    const char* expected;
  };
  // The third case shows that inserted arguments are not scanned again: "%s" and "%%" come out as
  // given.
  const Case cases[] = {
      {"Could not open table %s in %s", {"USERS.DB", "/data/"}, "Could not open table USERS.DB in /data/"},
      {"You want really eliminate user %s ?", {"50%off"}, "You want really eliminate user 50%off ?"},
      {"%s then %s", {"%s", "%%"}, "%s then %%"},
      {"100%% sure", {}, "100% sure"},
      {"kept %d and a last %", {}, "kept %d and a last %"},
      {"missing %s.", {}, "missing ."},
      {"%s", {"one", "two"}, "one"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FmtStr(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
  }
}

}  // namespace
}  // namespace gardix::platform::ui
