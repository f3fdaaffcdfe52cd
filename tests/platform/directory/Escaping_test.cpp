/*
 * Checks how a user's name becomes text for an LDAP server: as a value in a distinguished name, as
 * a value in a search filter, and as the identity sent with a bind. Both tests walk a table of
 * inputs with the exact text expected for each. The first compares the two escapings side by side,
 * since a character can be special in one syntax and plain in the other. The second puts names
 * into bind templates and expects a null string where the name or the template is refused.
 */
#include "platform/directory/Escaping.h"

#include <gtest/gtest.h>

#include <QString>

#include "support/QtPrinters.h"

namespace gardix::platform::directory {
namespace {

// One character, U+0000, held by length: added to other text it stays inside the value instead of
// ending it.
const QString kNul = QString(QChar(0));

struct Escape {
  QString value;
  QString dn;
  QString filter;
};

// A distinguished name marks special characters with a backslash, a leading "#" and a space at
// either end included, while a filter writes its own as a backslash and two hex digits. So
// ")(uid=*" gives ")(uid\=*" in the first and "\29\28uid=\2a" in the second.
TEST(LdapEscapingTest, EscapesWhatEachSyntaxGivesAMeaning) {
  const Escape cases[] = {
      {QStringLiteral("alice"), QStringLiteral("alice"), QStringLiteral("alice")},
      {QStringLiteral("a,b=c"), QStringLiteral("a\\,b\\=c"), QStringLiteral("a,b=c")},
      {QStringLiteral("x+y;z"), QStringLiteral("x\\+y\\;z"), QStringLiteral("x+y;z")},
      {QStringLiteral("\"<q>\""), QStringLiteral("\\\"\\<q\\>\\\""), QStringLiteral("\"<q>\"")},
      {QStringLiteral("dom\\user"), QStringLiteral("dom\\\\user"), QStringLiteral("dom\\5cuser")},
      {QStringLiteral("o*neil"), QStringLiteral("o*neil"), QStringLiteral("o\\2aneil")},
      {QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("\\2a")},
      {QStringLiteral(")(uid=*"), QStringLiteral(")(uid\\=*"), QStringLiteral("\\29\\28uid=\\2a")},
      {QStringLiteral("#1"), QStringLiteral("\\#1"), QStringLiteral("#1")},
      {QStringLiteral("no#1"), QStringLiteral("no#1"), QStringLiteral("no#1")},
      {QStringLiteral(" lead"), QStringLiteral("\\ lead"), QStringLiteral(" lead")},
      {QStringLiteral("trail "), QStringLiteral("trail\\ "), QStringLiteral("trail ")},
      {QStringLiteral("in side"), QStringLiteral("in side"), QStringLiteral("in side")},
      {QStringLiteral(" "), QStringLiteral("\\ "), QStringLiteral(" ")},
      {QStringLiteral("a") + kNul + QStringLiteral("b"), QStringLiteral("a\\00b"), QStringLiteral("a\\00b")},
      {QStringLiteral("João Çé"), QStringLiteral("João Çé"), QStringLiteral("João Çé")},
      {QString(), QString(), QString()},
  };
  for (const Escape& c : cases) {
    EXPECT_EQ(EscapeDnValue(c.value), c.dn) << c.value.toStdString();
    EXPECT_EQ(EscapeFilterValue(c.value), c.filter) << c.value.toStdString();
  }
}

struct Identity {
  QString bindTemplate;
  QString name;
  QString identity;  // null: refused
};

// A template of distinguished-name shape gets the name escaped, so "a+b" fills both places of
// "cn=%u+uid=%u,dc=x" as "a\+b". The "%u@REALM" shape has no escaping to rely on: there a name
// holding "@", a backslash, "/" or a control character is refused. Empty names and halves of
// surrogate pairs are refused for both shapes.
TEST(LdapEscapingTest, BindIdentityPutsTheNameInTheTemplateOrRefusesIt) {
  const QString dn = QStringLiteral("uid=%u,ou=people,dc=example,dc=org");
  const QString upn = QStringLiteral("%u@EXAMPLE.ORG");
  const QString people = QStringLiteral(",ou=people,dc=example,dc=org");
  const Identity cases[] = {
      {dn, QStringLiteral("alice"), QStringLiteral("uid=alice") + people},
      {dn, QStringLiteral("alice,ou=people"), QStringLiteral("uid=alice\\,ou\\=people") + people},
      {dn, QStringLiteral("*"), QStringLiteral("uid=*") + people},
      {dn, QStringLiteral("#a b "), QStringLiteral("uid=\\#a b\\ ") + people},
      {dn, QStringLiteral("dom\\x/y@z"), QStringLiteral("uid=dom\\\\x/y@z") + people},
      {dn, QStringLiteral("a") + kNul, QStringLiteral("uid=a\\00") + people},
      // The name's own "%u" is not a placeholder.
      {dn, QStringLiteral("%u"), QStringLiteral("uid=%u") + people},
      {QStringLiteral("cn=%u+uid=%u,dc=x"), QStringLiteral("a+b"), QStringLiteral("cn=a\\+b+uid=a\\+b,dc=x")},
      {upn, QStringLiteral("alice"), QStringLiteral("alice@EXAMPLE.ORG")},
      {upn, QStringLiteral("o*neil,x=y"), QStringLiteral("o*neil,x=y@EXAMPLE.ORG")},
      {upn, QStringLiteral("José"), QStringLiteral("José@EXAMPLE.ORG")},
      {QStringLiteral("EXAMPLE\\%u"), QStringLiteral("alice"), QStringLiteral("EXAMPLE\\alice")},
      {upn, QStringLiteral("alice@OTHER.ORG"), QString()},
      {upn, QStringLiteral("OTHER\\alice"), QString()},
      {upn, QStringLiteral("a/b"), QString()},
      {upn, QStringLiteral("a") + kNul, QString()},
      {upn, QStringLiteral("tab\there"), QString()},
      {upn, QStringLiteral("del\x7f"), QString()},
      {upn, QStringLiteral("c1") + QChar(0x85), QString()},
      {dn, QString(), QString()},
      {upn, QString(), QString()},
      {dn, QString(QChar(0xD800)), QString()},
      {upn, QStringLiteral("x") + QChar(0xDC00), QString()},
      // Without a placeholder every name would sign in as the same entry.
      {QStringLiteral("cn=admin,dc=example,dc=org"), QStringLiteral("alice"), QString()},
  };
  for (const Identity& c : cases) {
    const QString got = BindIdentity(c.bindTemplate, c.name);
    EXPECT_EQ(got, c.identity) << c.bindTemplate.toStdString() << " with " << c.name.toStdString();
    // QString compares a null string equal to an empty one, so the line above would let an empty
    // identity pass for a refusal; this one tells them apart.
    EXPECT_EQ(got.isNull(), c.identity.isNull()) << c.bindTemplate.toStdString() << " with " << c.name.toStdString();
  }
}

}  // namespace
}  // namespace gardix::platform::directory
