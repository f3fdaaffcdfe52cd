// The rules a new password meets: lengths as typed or in code points of the NFKC form,
// the owner's names, and the dictionary (libpwquality over cracklib's dictionary).
#include "accounts/PasswordCheck.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/PasswordHash.h"
#include "platform/core/Strings.h"
#include "support/QtPrinters.h"
#include "support/ScopedSetting.h"

namespace gardix::test {
namespace {

using accounts::CheckNewPassword;
using accounts::ComparedForm;
using accounts::CountedLength;
using accounts::PasswordOwner;
using accounts::PasswordPolicy;
using accounts::PasswordProblem;

// Runs CheckNewPassword over tables of typed passwords under several policies and compares the
// problem it reports, with ComparedForm and CountedLength checked beside it. A default policy
// stands for the old rules: 1 to 10 UTF-16 units, nothing normalised, no names, no dictionary. The
// other policies normalise or widen the lengths and turn names and dictionary on. When several
// problems apply the order matters: a short dictionary word is reported as too short, and a name
// is reported before the dictionary is consulted.
constexpr PasswordPolicy kOldRules;
// The real name gives words of 4, 2 and 5 code points, on both sides of the limit of 4 for single
// words. The table name is compared without its extension: "users" alone is refused below.
const PasswordOwner kOwner{QStringLiteral("jsilva"), QStringLiteral("João da Silva"), QStringLiteral("USERS.DB")};
const QString kGrin = QStringLiteral("\U0001F600");  // one code point, two UTF-16 units
const QString kAcute = QStringLiteral("e\u0301");    // e + combining acute: é once composed
const QString kLigature = QStringLiteral("\uFB01");  // ﬁ, "fi" once normalised
const QString kSalla = QStringLiteral("\uFDFA");     // 18 code points once normalised
const QString kPassphrase = QStringLiteral("quartz-lemon-ribbon-otter-42");

TEST(PasswordCheckTest, OldRulesTakeExactlyThePlainPasswordsOneToTenUnitsAsTyped) {
  struct Case {
    QString typed;
    PasswordProblem problem;
  };
  // Lengths here are UTF-16 units: five kGrin make 10 and pass, one more letter makes 11. Five
  // kAcute are also 10 units, although they would compose to 5 characters. A lone surrogate counts
  // as one unit and is accepted.
  const Case cases[] = {
      {QString(), PasswordProblem::TooShort},
      {QStringLiteral("a"), PasswordProblem::None},
      {QStringLiteral("0123456789"), PasswordProblem::None},
      {QStringLiteral("0123456789X"), PasswordProblem::TooLong},
      {kGrin.repeated(5), PasswordProblem::None},
      {kGrin.repeated(5) + QStringLiteral("a"), PasswordProblem::TooLong},
      {kAcute.repeated(5), PasswordProblem::None},
      {kAcute.repeated(5) + QStringLiteral("a"), PasswordProblem::TooLong},
      {kLigature.repeated(10), PasswordProblem::None},  // not normalised: 10, not 20
      {kSalla, PasswordProblem::None},
      {QString(QChar(0xD800)), PasswordProblem::None},
      {kOwner.userName, PasswordProblem::None},  // names go with the dictionary
      {QStringLiteral("password"), PasswordProblem::None},
  };
  for (const Case& c : cases) {
    const PasswordProblem problem = CheckNewPassword(kOldRules, c.typed, kOwner);
    EXPECT_EQ(problem, c.problem) << c.typed.toStdString();
    // Ties the old rules to IsAcceptablePlainPassword: if the limits of one change without the
    // other, a case here disagrees.
    EXPECT_EQ(problem == PasswordProblem::None, IsAcceptablePlainPassword(platform::core::Utf16View(c.typed)))
        << c.typed.toStdString();
    EXPECT_EQ(ComparedForm(kOldRules, c.typed), c.typed);
    EXPECT_EQ(CountedLength(kOldRules, c.typed), c.typed.size());
  }
}

TEST(PasswordCheckTest, NormalisedRulesCountCodePointsOfTheNfkcFormAndNeverCut) {
  // The first four values are: normalise, least length, greatest length, check names and
  // dictionary.
  const PasswordPolicy rules{true, 3, 5, false, false};
  struct Case {
    const char* what;
    QString typed;
    int counted;
    PasswordProblem problem;
  };
  // The maximum is held against both forms, the minimum against the normalised one. Three kAcute
  // are 6 code points as typed, over 5, so TooLong although they compose to 3. Three kLigature are
  // 3 as typed but 6 once normalised, so TooLongNormalized. Two kAcute are 4 as typed but compose
  // to 2, under 3, so TooShort.
  const Case cases[] = {
      {"astral characters count once", kGrin.repeated(5), 5, PasswordProblem::None},
      {"one more", kGrin.repeated(6), 6, PasswordProblem::TooLong},
      {"combining marks compose", kAcute.repeated(2) + QStringLiteral("x"), 3, PasswordProblem::None},
      {"composed too short", kAcute.repeated(2), 2, PasswordProblem::TooShort},
      {"too long as typed, whatever it composes to", kAcute.repeated(3), 3, PasswordProblem::TooLong},
      {"fullwidth letters", QStringLiteral("\uFF50\uFF41\uFF53\uFF53"), 4, PasswordProblem::None},
      {"a ligature that fits", kLigature + QStringLiteral("x"), 3, PasswordProblem::None},
      {"ligatures that grow past the maximum", kLigature.repeated(3), 6, PasswordProblem::TooLongNormalized},
      {"one character, 18 once normalised", kSalla, 18, PasswordProblem::TooLongNormalized},
      {"too short", QStringLiteral("ab"), 2, PasswordProblem::TooShort},
  };
  for (const Case& c : cases) {
    // The count is that of the normalised form even where the typed form decides: three kAcute
    // count 3 and are still too long.
    EXPECT_EQ(CountedLength(rules, c.typed), c.counted) << c.what;
    EXPECT_EQ(CheckNewPassword(rules, c.typed, kOwner), c.problem) << c.what;
  }
  EXPECT_EQ(CheckNewPassword({true, 15, 64, false, false}, kSalla, kOwner), PasswordProblem::None)
      << "18 code points fit 15 to 64";
}

TEST(PasswordCheckTest, NormalisedRulesCompareTheNfkcForm) {
  const PasswordPolicy rules{true, 1, 64, false, false};
  EXPECT_EQ(ComparedForm(rules, QStringLiteral("\uFF50\uFF41\uFF53\uFF53")), QStringLiteral("pass"));
  EXPECT_EQ(ComparedForm(rules, kLigature + QStringLiteral("sh")), QStringLiteral("fish"));
  EXPECT_EQ(ComparedForm(rules, kAcute), QStringLiteral("\u00E9"));
  // Counted in code points, the unit the length rules use, so this is the 18 that CountedLength
  // gives.
  EXPECT_EQ(ComparedForm(rules, kSalla).toUcs4().size(), 18);
  EXPECT_EQ(ComparedForm(rules, kGrin), kGrin);
}

TEST(PasswordCheckTest, RefusesTheOwnersNamesInAnyCaseOrCompatibilityForm) {
  const PasswordPolicy normalised{true, 6, 64, true, false};
  // Without normalising, case is still ignored: JSILVA matches jsilva.
  const PasswordPolicy asTyped{false, 6, 64, true, false};
  // "jo" and "AB" have 2 code points and are too short to be looked for. Both words of "Al Bo" are
  // too short as well, but the whole name has 5 code points and is looked for with its space.
  const PasswordOwner shortNames{QStringLiteral("jo"), QStringLiteral("Al Bo"), QStringLiteral("AB.DB")};
  struct Case {
    const char* what;
    // The rules and the owner are held by reference, so the policies and owners must be declared
    // before the table and outlive it.
    const PasswordPolicy& rules;
    const PasswordOwner& owner;
    QString typed;
    PasswordProblem problem;
  };
  // "zq7#Silva!x8k" holds the real name's word but not "jsilva", since no j stands before it, so
  // the two problems stay apart. "zq7#joAlBoab!x" holds "AlBo" without the space, which is not the
  // whole real name, and passes.
  const Case cases[] = {
      {"user name", normalised, kOwner, QStringLiteral("zq7#JSilva!x"), PasswordProblem::HoldsUserName},
      {"user name in fullwidth letters", normalised, kOwner,
       QStringLiteral("zq7#\uFF4A\uFF53\uFF49\uFF4C\uFF56\uFF41!x"), PasswordProblem::HoldsUserName},
      {"user name reversed (libpwquality)", normalised, kOwner, QStringLiteral("zq7#avlisj!x"),
       PasswordProblem::HoldsUserName},
      {"user name, old comparison", asTyped, kOwner, QStringLiteral("zq7#JSILVA!x"), PasswordProblem::HoldsUserName},
      {"a word of the real name", normalised, kOwner, QStringLiteral("zq7#JOÃO!x8k"), PasswordProblem::HoldsRealName},
      {"the word decomposed", normalised, kOwner, QStringLiteral("zq7#joa\u0303o!x8k"), PasswordProblem::HoldsRealName},
      {"another word", normalised, kOwner, QStringLiteral("zq7#Silva!x8k"), PasswordProblem::HoldsRealName},
      {"a word under 4 code points", normalised, kOwner, QStringLiteral("zq7#dax8kW!m"), PasswordProblem::None},
      {"table name", normalised, kOwner, QStringLiteral("zq7#users!x8k"), PasswordProblem::HoldsTableName},
      {"names under 3 code points", normalised, shortNames, QStringLiteral("zq7#joAlBoab!x"), PasswordProblem::None},
      {"a real name of short words, whole", normalised, shortNames, QStringLiteral("zq7#AL BO!x8k"),
       PasswordProblem::HoldsRealName},
      {"none of them", normalised, kOwner, kPassphrase, PasswordProblem::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckNewPassword(c.rules, c.typed, c.owner), c.problem) << c.what;
  }
}

TEST(PasswordCheckTest, DictionaryRefusesWordsAndSimplePatternsOfTheComparedForm) {
  // A minimum of 1 lets short words get past the length rule and reach the dictionary.
  const PasswordPolicy low{true, 1, 64, true, false};
  struct Case {
    const PasswordPolicy& rules;
    QString typed;
    PasswordProblem problem;
  };
  // "qzx7!" is no word, yet it gets the same answer: what is too short to be judged is refused,
  // not let through. In the last row "password" has 8 letters, and the length rule answers before
  // the dictionary could.
  const Case cases[] = {
      {low, QStringLiteral("password"), PasswordProblem::DictionaryWord},
      {low, QStringLiteral("passw0rd"), PasswordProblem::DictionaryWord},
      {low, QStringLiteral("drowssap"), PasswordProblem::DictionaryWord},  // reversed
      {low, QStringLiteral("monkey123"), PasswordProblem::DictionaryWord},
      {low, QStringLiteral("qwertyuiop"), PasswordProblem::DictionaryWord},
      {low, QStringLiteral("password1234567"), PasswordProblem::DictionaryWord},  // systematic
      {low, QStringLiteral("abc12321cba"), PasswordProblem::DictionaryWord},      // palindrome
      {low, QStringLiteral("\uFF50\uFF41\uFF53\uFF53\uFF57\uFF4F\uFF52\uFF44"), PasswordProblem::DictionaryWord},
      {low, QStringLiteral("qzx7!"), PasswordProblem::DictionaryWord},  // below what libpwquality judges
      {low, QStringLiteral("zq7#dax8kW!m"), PasswordProblem::None},
      {accounts::kNewTablePasswords, kPassphrase, PasswordProblem::None},
      {accounts::kNewTablePasswords, QStringLiteral("password"), PasswordProblem::TooShort},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckNewPassword(c.rules, c.typed, kOwner), c.problem) << c.typed.toStdString();
  }
  // The same eight fullwidth letters are refused in the table above, where normalising turns them
  // into "password".
  const PasswordPolicy asTyped{false, 1, 64, true, false};
  EXPECT_EQ(CheckNewPassword(asTyped, QStringLiteral("\uFF50\uFF41\uFF53\uFF53\uFF57\uFF4F\uFF52\uFF44"), kOwner),
            PasswordProblem::None)
      << "compared as typed, fullwidth letters are no English word";
}

TEST(PasswordCheckTest, UnreadableDictionaryIsReportedNeverTakenOrCalledAWord) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A damaged one: its files are there, empty.
  for (const char* ext : {".pwd", ".pwi", ".hwm"}) {
    // Opening for writing creates the file, and the destructor closes it at the end of the round
    // with nothing written.
    QFile file(dir.filePath(QStringLiteral("damaged")) + QLatin1String(ext));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const PasswordPolicy rules{true, 1, 64, true, false};
  // A cracklib dictionary is named by its path without extension. No file exists for "none"; for
  // "damaged" the files open but hold nothing, which must give the same answer.
  for (const char* dictionary : {"none", "damaged"}) {
    const QString path = dir.filePath(QString::fromLatin1(dictionary));
    const ScopedSetting setting("GARDIX_CRACKLIB_DICT", QFile::encodeName(path));
    // A good passphrase, a plain word and a palindrome: the missing dictionary must be reported
    // for each, even where the pattern alone would be reason to refuse.
    for (const QString& typed : {kPassphrase, QStringLiteral("password"), QStringLiteral("abc12321cba")}) {
      EXPECT_EQ(CheckNewPassword(rules, typed, kOwner), PasswordProblem::DictionaryMissing)
          << dictionary << ": " << typed.toStdString();
    }
    // The name is found before the dictionary is needed, so the user gets the more exact reason.
    EXPECT_EQ(CheckNewPassword(rules, QStringLiteral("zq7#jsilva!x"), kOwner), PasswordProblem::HoldsUserName)
        << "the names need no dictionary";
    EXPECT_EQ(CheckNewPassword(kOldRules, QStringLiteral("password"), kOwner), PasswordProblem::None)
        << "nor do the old rules";
  }
}

}  // namespace
}  // namespace gardix::test
