#pragma once
// The table's password rules as the component's dialogs apply them: what an edit
// lets be typed, and why a new password is refused, in the message table's words.
#include <QString>

#include "accounts/PasswordCheck.h"

class QLineEdit;

namespace gardix {

// The edit takes no more than the rules' longest password: code points under rules
// that normalise, UTF-16 units (as QLineEdit counts) under the old ones.
void FitPasswordEdit(QLineEdit* edit, const accounts::PasswordPolicy& rules);

// Why `typed` cannot be a new password, or empty when it can.
QString NewPasswordProblem(const accounts::PasswordPolicy& rules, const QString& typed,
                           const accounts::PasswordOwner& owner);

}  // namespace gardix
