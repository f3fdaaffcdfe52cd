/*
 * Turns a password policy into what the user meets in a dialog: how much an edit accepts, and the
 * text that explains a refusal. The normalize flag steers both, choosing the way length is counted
 * and whether a length refusal names the limit. The verdict itself comes from
 * accounts::CheckNewPassword.
 */
#include "component/passwordrules.h"

#include <QLineEdit>

#include "component/gardixres.h"
#include "platform/ui/CodePointLimit.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using accounts::PasswordProblem;
using platform::ui::FmtStr;
using platform::ui::LoadStr;

void FitPasswordEdit(QLineEdit* edit, const accounts::PasswordPolicy& rules) {
  if (rules.normalize) {
    platform::ui::LimitToCodePoints(edit, rules.maxLength);
  } else {
    // Clears any validator already on the edit, so that the maximum length alone limits typing.
    edit->setValidator(nullptr);
    edit->setMaxLength(rules.maxLength);
  }
}

QString NewPasswordProblem(const accounts::PasswordPolicy& rules, const QString& typed,
                           const accounts::PasswordOwner& owner) {
  const QString least = QString::number(rules.minLength), most = QString::number(rules.maxLength);
  switch (accounts::CheckNewPassword(rules, typed, owner)) {
    case PasswordProblem::None: return {};
    // The old rules said no more than "Invalid password".
    case PasswordProblem::TooShort:
      // With a minimum of 8, normalising rules put "8" into the message.
      return rules.normalize ? FmtStr(LoadStr(SPasswordTooShort), {least}) : LoadStr(SInvalidPassword);
    case PasswordProblem::TooLong:
      return rules.normalize ? FmtStr(LoadStr(SPasswordTooLong), {most}) : LoadStr(SInvalidPassword);
    case PasswordProblem::TooLongNormalized: return FmtStr(LoadStr(SPasswordTooLongNormalized), {most});
    case PasswordProblem::HoldsUserName: return LoadStr(SPasswordHoldsUserName);
    case PasswordProblem::HoldsRealName: return LoadStr(SPasswordHoldsRealName);
    case PasswordProblem::HoldsTableName: return LoadStr(SPasswordHoldsTableName);
    case PasswordProblem::DictionaryWord: return LoadStr(SPasswordInDictionary);
    case PasswordProblem::DictionaryMissing: return LoadStr(SDictionaryMissing);
  }
  // The switch has no default, so a compiler can warn of an unhandled problem; such a value ends
  // here and still counts as a refusal.
  return LoadStr(SInvalidPassword);
}

}  // namespace gardix
