#pragma once
// An edit limited in characters as a person counts them. QLineEdit::setMaxLength
// counts UTF-16 units, so a character outside the Basic Multilingual Plane (an emoji)
// would count twice there.
#include <QLineEdit>

namespace gardix::platform::ui {

// At most `maxCodePoints` Unicode code points in `edit`. An edit that would go past
// them is refused whole (nothing of a too-long paste goes in), and half of a surrogate
// pair never does. Called again, the new limit replaces the old one.
void LimitToCodePoints(QLineEdit* edit, int maxCodePoints);

}  // namespace gardix::platform::ui
