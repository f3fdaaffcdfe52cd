// Passwords in table directories: masked for messages, named for refusals.
#include <gtest/gtest.h>

#include "platform/core/ConnectionText.h"
#include "support/QtPrinters.h"

namespace gardix::platform::core {
namespace {

// Each row goes through both functions: ShownUri gives the text for messages, PasswordOptionIn the
// name of the option that carries a password, or an empty string when there is none.
TEST(ConnectionText, EveryPasswordOfAUriIsMaskedAndNamed) {
  struct Case {
    const char* directory;
    const char* shown;
    const char* option;
  };
  // An empty password is neither masked nor named. Option names match in any case and after
  // percent-decoding: ssl%70assword is reported as sslpassword, yet shown as it was written. In
  // the last row the user info splits at its first colon, so "b:c" is masked whole, and the
  // malformed %zz does not stop the masking.
  const Case cases[] = {
      {"/srv/users", "/srv/users", ""},
      {"/srv/pass:word@x?password=y", "/srv/pass:word@x?password=y", ""},  // a folder, not a URI
      {"postgresql://ana@db/office", "postgresql://ana@db/office", ""},
      {"postgresql://ana:s3cr3t@db/office", "postgresql://ana:***@db/office", "password"},
      {"postgres://ana:@db/office", "postgres://ana:@db/office", ""},
      {"postgresql://db/office?sslmode=require&sslpassword=k3y", "postgresql://db/office?sslmode=require&sslpassword=***",
       "sslpassword"},
      {"postgresql://db/office?PassWord=x&user=ana", "postgresql://db/office?PassWord=***&user=ana", "PassWord"},
      {"postgresql://db/office?ssl%70assword=k", "postgresql://db/office?ssl%70assword=***", "sslpassword"},
      {"postgresql://db/office?sslpassword=", "postgresql://db/office?sslpassword=", ""},
      {"postgresql://a:b:c@%zz/x?password=%zz", "postgresql://a:***@%zz/x?password=***", "password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(ShownUri(QString::fromUtf8(c.directory)), QString::fromUtf8(c.shown));
    EXPECT_EQ(PasswordOptionIn(QString::fromUtf8(c.directory)), QString::fromUtf8(c.option));
  }
}

}  // namespace
}  // namespace gardix::platform::core
