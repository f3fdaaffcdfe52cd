#include "accounts/PasswordCheck.h"

#include <pwquality.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <mutex>
#include <utility>

namespace gardix::accounts {
namespace {

constexpr int kShortestName = 3;      // a shorter name would refuse too many passwords
constexpr int kShortestNameWord = 4;  // the same for each word of a real name

int CodePoints(const QString& text) { return static_cast<int>(text.toUcs4().size()); }

// Names are matched as a reader sees them: compatibility forms and case fall together.
QString Folded(const QString& text) {
  return text.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_KC);
}

PasswordProblem LengthProblem(const PasswordPolicy& rules, const QString& typed) {
  if (!rules.normalize) {
    if (typed.size() < rules.minLength) return PasswordProblem::TooShort;
    return typed.size() > rules.maxLength ? PasswordProblem::TooLong : PasswordProblem::None;
  }
  if (CodePoints(typed) > rules.maxLength) return PasswordProblem::TooLong;
  const int counted = CountedLength(rules, typed);
  if (counted > rules.maxLength) return PasswordProblem::TooLongNormalized;
  return counted < rules.minLength ? PasswordProblem::TooShort : PasswordProblem::None;
}

PasswordProblem NameProblem(const QString& password, const PasswordOwner& owner) {
  const QString folded = Folded(password);
  const auto holds = [&](const QString& item, int shortest) {
    const QString name = Folded(item.trimmed());
    return CodePoints(name) >= shortest && folded.contains(name);
  };
  if (holds(owner.userName, kShortestName)) return PasswordProblem::HoldsUserName;
  if (holds(owner.realName, kShortestName)) return PasswordProblem::HoldsRealName;
  static const QRegularExpression notInWord(QStringLiteral("[^\\p{L}\\p{M}\\p{N}]+"));
  for (const QString& word : owner.realName.split(notInWord, Qt::SkipEmptyParts)) {
    if (holds(word, kShortestNameWord)) return PasswordProblem::HoldsRealName;
  }
  QString table = owner.tableName;
  if (table.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive)) table.chop(3);  // USERS is USERS.DB
  return holds(table, kShortestName) ? PasswordProblem::HoldsTableName : PasswordProblem::None;
}

struct FreeSettings {
  void operator()(pwquality_settings_t* settings) const { pwquality_free_settings(settings); }
};
using Settings = std::unique_ptr<pwquality_settings_t, FreeSettings>;

// GARDIX_CRACKLIB_DICT when set (tests point it where there is no dictionary), else the
// one libpwquality names by default, which is cracklib's own. Without .pwd/.pwi.
QByteArray DictionaryPath() {
  if (const QByteArray chosen = qgetenv("GARDIX_CRACKLIB_DICT"); !chosen.isEmpty()) return chosen;
  const Settings defaults(pwquality_default_settings());
  const char* path = nullptr;
  if (!defaults || pwquality_get_str_value(defaults.get(), PWQ_SETTING_DICT_PATH, &path) != 0 || path == nullptr)
    return {};
  return QByteArray(path);
}

// libpwquality as we set it, never as the machine's pwquality.conf says: the dictionary
// and the user name, no composition or pattern rules, and no look-up of the name among
// the machine's accounts (gecoscheck). Null when libpwquality refuses a value.
Settings OurSettings(const QByteArray& dictionary) {
  Settings settings(pwquality_default_settings());
  if (!settings) return {};
  const std::pair<int, int> values[] = {
      {PWQ_SETTING_MIN_LENGTH, 0},  // raised to its floor, 6: see Verdict
      {PWQ_SETTING_DIFF_OK, 0},     {PWQ_SETTING_DIG_CREDIT, 0},   {PWQ_SETTING_UP_CREDIT, 0},
      {PWQ_SETTING_LOW_CREDIT, 0},  {PWQ_SETTING_OTH_CREDIT, 0},   {PWQ_SETTING_MIN_CLASS, 0},
      {PWQ_SETTING_MAX_REPEAT, 0},  {PWQ_SETTING_MAX_SEQUENCE, 0}, {PWQ_SETTING_MAX_CLASS_REPEAT, 0},
      {PWQ_SETTING_GECOS_CHECK, 0}, {PWQ_SETTING_USER_SUBSTR, 0},  {PWQ_SETTING_USER_CHECK, 1},
      {PWQ_SETTING_DICT_CHECK, 1},
  };
  for (const auto& [setting, value] : values) {
    if (pwquality_set_int_value(settings.get(), setting, value) != 0) return {};
  }
  if (!dictionary.isEmpty() &&
      pwquality_set_str_value(settings.get(), PWQ_SETTING_DICT_PATH, dictionary.constData()) != 0)
    return {};
  return settings;
}

bool Readable(const QByteArray& path) { return QFileInfo(QFile::decodeName(path)).isReadable(); }

// libpwquality's result as ours.
PasswordProblem Verdict(int result) {
  if (result >= 0) return PasswordProblem::None;  // a score
  if (result == PWQ_ERROR_USER_CHECK) return PasswordProblem::HoldsUserName;
  // -1 to -8 are its own failures (memory): nothing was judged, so nothing is taken.
  if (result > PWQ_ERROR_TOO_SIMILAR) return PasswordProblem::DictionaryMissing;
  // A verdict on the text: a word, a palindrome, too simple. PWQ_ERROR_MIN_LENGTH is
  // one too: libpwquality judges nothing under 6 bytes of UTF-8 and cannot be set
  // lower, and cracklib itself refuses under 4 characters or 5 different ones, so such
  // a password counts as too simple, never as one the dictionary let through unread.
  return PasswordProblem::DictionaryWord;
}

// cracklib reports a dictionary it cannot load as it reports a word it found; a text
// that no loaded dictionary refuses tells the two apart.
constexpr char kNoWord[] = "Gx7#kQ2!vM9$pW4&";

PasswordProblem DictionaryProblem(const QString& password, const QString& userName) {
  static std::mutex cracklib;  // it keeps state of its own while it reads a dictionary
  const std::lock_guard lock(cracklib);
  const QByteArray dictionary = DictionaryPath();
  if (!dictionary.isEmpty() && !(Readable(dictionary + ".pwd") && Readable(dictionary + ".pwi")))
    return PasswordProblem::DictionaryMissing;
  const Settings settings = OurSettings(dictionary);
  if (!settings) return PasswordProblem::DictionaryMissing;
  const QString name = userName.trimmed();
  const QByteArray user = CodePoints(Folded(name)) >= kShortestName ? name.toUtf8() : QByteArray();
  const PasswordProblem verdict = Verdict(pwquality_check(settings.get(), password.toUtf8().constData(), nullptr,
                                                          user.isEmpty() ? nullptr : user.constData(), nullptr));
  // A password that passed was read against the dictionary; any refusal may be one
  // made without it, and then it is the dictionary that is missing, not the password.
  if (verdict != PasswordProblem::None && pwquality_check(settings.get(), kNoWord, nullptr, nullptr, nullptr) < 0)
    return PasswordProblem::DictionaryMissing;
  return verdict;
}

}  // namespace

QString ComparedForm(const PasswordPolicy& rules, const QString& typed) {
  return rules.normalize ? typed.normalized(QString::NormalizationForm_KC) : typed;
}

int CountedLength(const PasswordPolicy& rules, const QString& typed) {
  return rules.normalize ? CodePoints(ComparedForm(rules, typed)) : static_cast<int>(typed.size());
}

PasswordProblem CheckNewPassword(const PasswordPolicy& rules, const QString& typed, const PasswordOwner& owner) {
  if (const PasswordProblem problem = LengthProblem(rules, typed); problem != PasswordProblem::None) return problem;
  // The names go with the dictionary: without it the rules are the design's own, a
  // length and nothing else, as every table had them.
  if (!rules.dictionary) return PasswordProblem::None;
  const QString compared = ComparedForm(rules, typed);
  if (const PasswordProblem problem = NameProblem(compared, owner); problem != PasswordProblem::None) return problem;
  return DictionaryProblem(compared, owner.userName);
}

}  // namespace gardix::accounts
