/*
 * Checks that a line edit limited in code points counts characters rather than UTF-16 units, and
 * that an edit going past the limit is dropped whole, not cut. Input arrives as a user's would,
 * through a key event or the clipboard, so it passes the widget's own checks. Calling the limiter
 * again on the same edit has to replace the earlier limit.
 */
#include "platform/ui/CodePointLimit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include "support/QtPrinters.h"

namespace gardix::platform::ui {
namespace {

const QString kGrin = QStringLiteral("\U0001F600");  // one code point, two UTF-16 units

// As a keyboard or an input method delivers a character: the whole text in one event.
void Type(QLineEdit& edit, const QString& text) {
  // The text travels in the event and the key code is unknown, so the edit inserts both UTF-16
  // units of an astral character at once.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(&edit, &press);
}

void Paste(QLineEdit& edit, const QString& text) {
  QApplication::clipboard()->setText(text);
  edit.paste();
}

// With a limit of 3, three grins fit although they are six UTF-16 units, while "abcd" is refused
// with four.
TEST(CodePointLimitTest, TakesUpToTheLimitAndRefusesAnyEditPastItWhole) {
  struct Case {
    const char* what;
    QString before;
    void (*edit)(QLineEdit&, const QString&);
    QString input;
    QString after;
  };
  const QString two = kGrin.repeated(2), three = kGrin.repeated(3);
  const Case cases[] = {
      {"typing the last one", two, Type, kGrin, three},
      {"typing one more", three, Type, kGrin, three},
      {"typing one more after letters", QStringLiteral("abc"), Type, QStringLiteral("d"), QStringLiteral("abc")},
      {"a paste that fits", kGrin, Paste, QStringLiteral("ab"), kGrin + QStringLiteral("ab")},
      {"a paste of astral characters that fits", QString(), Paste, three, three},
      // Cut to the edit's UTF-16 bound, this paste would be three whole characters.
      {"a paste one character too long", QString(), Paste, kGrin.repeated(4), QString()},
      {"a paste too long in letters", QString(), Paste, QStringLiteral("abcd"), QString()},
      {"a paste too long after text", two, Paste, QStringLiteral("a") + kGrin, two},
      {"half a pair", QString(), Paste, kGrin.left(1), QString()},
  };
  for (const Case& c : cases) {
    QLineEdit edit;
    LimitToCodePoints(&edit, 3);
    edit.setText(c.before);
    // Puts the cursor after the old text with nothing selected, so the input is added and replaces
    // nothing.
    edit.end(false);
    c.edit(edit, c.input);
    EXPECT_EQ(edit.text(), c.after) << c.what;
  }
}

TEST(CodePointLimitTest, ANewLimitReplacesTheOldOneWithoutASecondValidator) {
  QLineEdit edit;
  LimitToCodePoints(&edit, 2);
  LimitToCodePoints(&edit, 4);
  Paste(edit, kGrin.repeated(4));
  EXPECT_EQ(edit.text(), kGrin.repeated(4)) << "the wider limit";
  Type(edit, kGrin);
  EXPECT_EQ(edit.text(), kGrin.repeated(4));

  // Emptied first, so that text left from the wider limit does not count against the narrower one.
  edit.clear();
  LimitToCodePoints(&edit, 1);
  Paste(edit, kGrin.repeated(2));
  EXPECT_EQ(edit.text(), QString()) << "the narrower limit";
  Type(edit, kGrin);
  EXPECT_EQ(edit.text(), kGrin);
  // Three calls were made on this edit; one validator child shows that they did not pile up.
  EXPECT_EQ(edit.findChildren<QValidator*>().size(), 1);
}

}  // namespace
}  // namespace gardix::platform::ui
