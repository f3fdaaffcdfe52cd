// What counts as a control character: C0, DEL and C1, and nothing a name may hold.
#include "platform/core/Strings.h"

#include <gtest/gtest.h>

namespace gardix::platform::core {
namespace {

TEST(Strings, AControlCharacterIsC0DelOrC1AndNothingElse) {
  struct Case {
    const char* what;
    QString text;
    bool control;
  };
  // The text with a NUL inside passes its length, 3: without it fromUtf8 would stop at the NUL and
  // test a plain "a". The clean cases sit right beside the ranges: blank is U+0020 after C0's
  // U+001F, tilde U+007E before DEL, no-break space U+00A0 after C1's U+009F.
  const Case cases[] = {
      {"empty", QString(), false},
      {"NUL inside", QString::fromUtf8("a\0b", 3), true},
      {"the last C0", QStringLiteral("a\x1f"), true},
      {"blank and tilde", QStringLiteral(" a~"), false},
      {"DEL", QStringLiteral("a\x7f"), true},
      {"the first C1", QStringLiteral("a\u0080"), true},
      {"the last C1", QStringLiteral("a\u009f"), true},
      {"no-break space", QStringLiteral("Ana\u00a0Lu"), false},
      {"accented letters", QStringLiteral("José Conceição"), false},
      {"line separator (not C0 or C1)", QStringLiteral("a\u2028b"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasControlCharacter(c.text), c.control) << c.what;
  }
}

}  // namespace
}  // namespace gardix::platform::core
