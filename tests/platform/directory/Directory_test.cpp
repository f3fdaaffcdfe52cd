// Signing in against the test directory (support/LdapServer.h): what each kind of
// answer, and each kind of broken connection, comes back as.
#include "platform/directory/Directory.h"

#include <gtest/gtest.h>
#include <ldap.h>

#include <QElapsedTimer>
#include <ostream>

#include "support/LdapServer.h"
#include "support/QtPrinters.h"
#include "support/SilentListener.h"
#include "support/ScopedSetting.h"

namespace gardix::platform::directory {

// Lets GoogleTest print a result by name in a failed comparison instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, BindResult result) {
  // Indexed by the enumerator's numeric value, so the names must stay in the order of BindResult,
  // and a new enumerator needs its name at the same position.
  static const char* const kNames[] = {"Accepted",    "Refused",     "EmptyPassword", "Unreachable",
                                       "Untrusted",   "Unprotected", "Failed"};
  return out << kNames[static_cast<int>(result)];
}

namespace {

using test::LdapServer;

// The login name takes the place of %u: "alice" gives uid=alice,ou=people,dc=example,dc=org. A
// name such as "a,b=c" has to be escaped on the way in, because a bare comma would begin another
// part of the DN.
const QString kPeopleTemplate = QStringLiteral("uid=%u,ou=people,dc=example,dc=org");

// Appended to failure messages, so that a wrong result is reported along with the reason
// Authenticate gave for it.
std::string Told(const BindOutcome& outcome) {
  return "detail: " + outcome.detail.toStdString();
}

class LdapBindTest : public ::testing::Test {
 protected:
  // Without a server the test is skipped where that is allowed and fails otherwise. Both ways end
  // before the test body runs, so the bodies use server_ without checking it for null.
  void SetUp() override {
    server_ = LdapServer::Get();
    if (!server_ && LdapServer::MaySkip()) GTEST_SKIP() << LdapServer::Why().toStdString();
    ASSERT_NE(server_, nullptr) << LdapServer::Why().toStdString() << " (CI is set: the directory tests must run)";
  }

  // Settings that work for the given URI: the server's own CA, the people template, the
  // directory's suffix as search base and a timeout of 5 seconds. A test then changes just the
  // field it is about, so a different result can be put down to that field.
  DirectorySettings Settings(const QString& uri) const {
    return {uri, server_->CaFile(), kPeopleTemplate, QString::fromLatin1(LdapServer::kSuffix), 5};
  }

  // Uses the password that belongs to the uid, so a failed sign-in is due to the settings, the
  // server or the state of the account, not to a wrong password.
  BindOutcome SignIn(const QString& uid, const DirectorySettings& settings) const {
    return Authenticate(settings, uid, LdapServer::PasswordOf(uid));
  }

  LdapServer* server_ = nullptr;
};

// base is an input that goes into the settings; realName and groups are what the outcome must
// hold.
struct SignedIn {
  QString uid;
  QString base;
  QString realName;
  QStringList groups;
};

// alice and "a,b=c" are in groupOfNames groups, so their entries carry memberOf; bob and
// "o*neil" are only in a groupOfUniqueNames one, found by searching for their DN.
TEST_F(LdapBindTest, AcceptedBindBringsTheRealNameAndGroups) {
  const QString base = QString::fromLatin1(LdapServer::kSuffix);
  // "a,b=c" has characters that are special in a DN, and "o*neil" has the wildcard of a search
  // filter, so both names must be escaped to find their own entry. The last row has no search
  // base: the bind is still accepted, but no real name or groups come back.
  const SignedIn cases[] = {
      {QStringLiteral("alice"), base, QStringLiteral("Alice Liddell"), {QStringLiteral("clerks")}},
      {QStringLiteral("bob"), base, QStringLiteral("Bob Builder"), {QStringLiteral("auditors")}},
      {QStringLiteral("a,b=c"), base, QStringLiteral("Comma Equals"), {QStringLiteral("clerks")}},
      {QStringLiteral("o*neil"), base, QStringLiteral("Star Oneil"), {QStringLiteral("auditors")}},
      {QStringLiteral("alice"), QString(), QString(), {}},
  };
  for (const SignedIn& c : cases) {
    DirectorySettings settings = Settings(server_->LdapsUri());
    settings.base = c.base;
    const BindOutcome outcome = SignIn(c.uid, settings);
    EXPECT_EQ(outcome.result, BindResult::Accepted) << c.uid.toStdString() << ", " << Told(outcome);
    EXPECT_EQ(outcome.realName, c.realName) << c.uid.toStdString();
    EXPECT_EQ(outcome.groups, c.groups) << c.uid.toStdString();
  }
}

// The server takes a simple bind only over TLS or its local socket: an accepted bind
// on ldap:// went over StartTLS.
TEST_F(LdapBindTest, LdapUriBindsOverStartTls) {
  const BindOutcome outcome = SignIn(QStringLiteral("alice"), Settings(server_->Uri()));
  EXPECT_EQ(outcome.result, BindResult::Accepted) << Told(outcome);
  // The groups are expected here as well, so the lookup after the bind has to work over StartTLS,
  // not just the bind itself.
  EXPECT_EQ(outcome.groups, QStringList{QStringLiteral("clerks")});
}

struct Attempt {
  QString name;
  QString password;
  const char* why;
};

TEST_F(LdapBindTest, RefusesAnythingButTheEntrysOwnPassword) {
  const QString alices = LdapServer::PasswordOf(QStringLiteral("alice"));
  // The odd names come with alice's real password, so a name that ended up at her entry would be
  // accepted and show the mistake. Put in unescaped, "alice,ou=people" would add a second
  // ou=people level to the DN. The locked account gets its correct password, which leaves the lock
  // as the only ground for refusal.
  const Attempt cases[] = {
      {QStringLiteral("bob"), QStringLiteral("wrong"), "a wrong password"},
      {QStringLiteral("bob"), alices, "another user's password"},
      {QStringLiteral("nobody"), alices, "no such entry"},
      {QStringLiteral("locked"), LdapServer::PasswordOf(QStringLiteral("locked")), "a locked account"},
      {QStringLiteral("alice,ou=people"), alices, "a name that would reach into the DN"},
      {QStringLiteral("*"), alices, "a wildcard"},
      {QStringLiteral("alice)(uid=*"), alices, "a filter fragment"},
  };
  for (const Attempt& c : cases) {
    for (const QString& uri : {server_->LdapsUri(), server_->Uri()}) {
      const BindOutcome outcome = Authenticate(Settings(uri), c.name, c.password);
      EXPECT_EQ(outcome.result, BindResult::Refused) << c.why << " on " << uri.toStdString() << ", " << Told(outcome);
      // A refused sign-in must not carry any data about the entry, even when the entry exists.
      EXPECT_TRUE(outcome.realName.isEmpty() && outcome.groups.isEmpty()) << c.why;
    }
  }
  // Refused alone does not tell a lock from a wrong password, so the detail has to mention it.
  const BindOutcome locked = SignIn(QStringLiteral("locked"), Settings(server_->LdapsUri()));
  EXPECT_TRUE(locked.detail.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << Told(locked);
}

struct Untrusted {
  QString uri;
  QString caFile;
  const char* why;
};

TEST_F(LdapBindTest, UntrustedCertificateOrHostNameNeverGetsTheBind) {
  // A vector, because the last case is added only when the server offers an address that its
  // certificate does not cover.
  std::vector<Untrusted> cases = {
      {server_->LdapsUri(), server_->OtherCaFile(), "ldaps://, signed by a CA not trusted"},
      {server_->Uri(), server_->OtherCaFile(), "StartTLS, signed by a CA not trusted"},
      {server_->LdapsUri(), QString(), "the system's store, which lacks the test CA"},
  };
  if (!server_->MismatchUri().isEmpty())
    cases.push_back({server_->MismatchUri(), server_->CaFile(), "an address the certificate does not name"});
  // Binds of earlier tests may already be in the log, so only the part written after this point is
  // searched.
  const qsizetype logBefore = server_->Log().size();
  for (const Untrusted& c : cases) {
    DirectorySettings settings = Settings(c.uri);
    settings.caFile = c.caFile;
    const BindOutcome outcome = SignIn(QStringLiteral("alice"), settings);
    EXPECT_EQ(outcome.result, BindResult::Untrusted) << c.why << ", " << Told(outcome);
    EXPECT_FALSE(outcome.detail.isEmpty()) << c.why;
  }
  EXPECT_FALSE(server_->Log().mid(logBefore).contains(QStringLiteral("BIND dn=")))
      << "a bind reached the server over an untrusted connection";

  // A CA file that cannot be read is a fault in the settings, not a verdict on the server: the
  // result is Failed rather than Untrusted, and the detail has to name the file.
  DirectorySettings missing = Settings(server_->LdapsUri());
  missing.caFile = server_->CaFile() + QStringLiteral(".gone");
  const BindOutcome unread = SignIn(QStringLiteral("alice"), missing);
  EXPECT_EQ(unread.result, BindResult::Failed) << Told(unread);
  EXPECT_TRUE(unread.detail.contains(missing.caFile)) << Told(unread);
}

// libldap's process-wide TLS options (ldap.conf, LDAPTLS_*, another library in the
// process) neither loosen the check nor replace the connection's CAs.
TEST_F(LdapBindTest, ProcessWideTlsOptionsDoNotApply) {
  int savedCheck = 0;
  // Fatal, and placed before anything is changed, so leaving here cannot leave altered options
  // behind for other tests.
  ASSERT_EQ(ldap_get_option(nullptr, LDAP_OPT_X_TLS_REQUIRE_CERT, &savedCheck), LDAP_OPT_SUCCESS);
  char* savedCa = nullptr;
  // libldap hands out an allocated copy, which must stay valid until it has been used to restore
  // the option and is then released with ldap_memfree.
  ldap_get_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, &savedCa);
  const QByteArray testCa = server_->CaFile().toUtf8();
  // The process-wide defaults are made as lenient as possible: no certificate check, and the test
  // CA trusted. If either reached the connection, the sign-ins below would be accepted instead of
  // Untrusted.
  const int never = LDAP_OPT_X_TLS_NEVER;
  ldap_set_option(nullptr, LDAP_OPT_X_TLS_REQUIRE_CERT, &never);
  ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, testCa.constData());

  // Two ways to fail the check: one connection names a CA that did not sign the server's
  // certificate, the other names none and falls back on the system's store.
  DirectorySettings other = Settings(server_->LdapsUri());
  other.caFile = server_->OtherCaFile();
  DirectorySettings system = Settings(server_->LdapsUri());
  system.caFile.clear();
  const BindOutcome withOther = SignIn(QStringLiteral("alice"), other);
  const BindOutcome withSystem = SignIn(QStringLiteral("alice"), system);

  // Both options are put back before the results are judged, since they apply to the whole process
  // and would affect later tests.
  ldap_set_option(nullptr, LDAP_OPT_X_TLS_REQUIRE_CERT, &savedCheck);
  ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, savedCa);
  ldap_memfree(savedCa);
  EXPECT_EQ(withOther.result, BindResult::Untrusted) << Told(withOther);
  EXPECT_EQ(withSystem.result, BindResult::Untrusted) << Told(withSystem);
}

TEST_F(LdapBindTest, EmptyCaFileUsesTheSystemTrustStore) {
  // OpenSSL reads the location of its default CA file from SSL_CERT_FILE. Pointing it at the test
  // CA makes the system store accept the server, so the same empty caFile that gives Untrusted
  // elsewhere is accepted here.
  const test::ScopedSetting store("SSL_CERT_FILE", server_->CaFile().toUtf8());
  DirectorySettings settings = Settings(server_->LdapsUri());
  settings.caFile.clear();
  const BindOutcome outcome = SignIn(QStringLiteral("alice"), settings);
  EXPECT_EQ(outcome.result, BindResult::Accepted) << Told(outcome);
}

struct Early {
  QString uri;  // "%1": the listener's port
  QString bindTemplate;
  QString name;
  QString password;
  BindResult result;
};

// A listener that never answers: whatever connects to it shows up there.
TEST_F(LdapBindTest, RefusalsBeforeTheNetworkSendNothing) {
  test::SilentListener listener;
  ASSERT_TRUE(listener.Valid());
  const QString host = QStringLiteral("127.0.0.1:%1").arg(listener.Port());
  const QString upn = QStringLiteral("%u@example.org");
  // An empty password has a result of its own because LDAP treats a simple bind with a DN and no
  // password as unauthenticated, and a server may answer it with success. An empty name, or one
  // that brings its own domain to the "@example.org" template, is Refused. The Failed rows are
  // settings errors: two URIs, a DN in the URI, a scheme that is not LDAP, and a template without
  // %u.
  const Early cases[] = {
      {QStringLiteral("ldaps://%1/"), kPeopleTemplate, QStringLiteral("alice"), QString(), BindResult::EmptyPassword},
      {QStringLiteral("ldaps://%1/"), kPeopleTemplate, QString(), QStringLiteral("x"), BindResult::Refused},
      {QStringLiteral("ldaps://%1/"), upn, QStringLiteral("alice@evil.org"), QStringLiteral("x"), BindResult::Refused},
      {QStringLiteral("ldapi://%1/"), kPeopleTemplate, QStringLiteral("alice"), QStringLiteral("x"),
       BindResult::Unprotected},
      {QStringLiteral("ldaps://%1/ ldap://%1/"), kPeopleTemplate, QStringLiteral("alice"), QStringLiteral("x"),
       BindResult::Failed},
      {QStringLiteral("ldaps://%1/dc=example,dc=org"), kPeopleTemplate, QStringLiteral("alice"), QStringLiteral("x"),
       BindResult::Failed},
      {QStringLiteral("https://%1/"), kPeopleTemplate, QStringLiteral("alice"), QStringLiteral("x"),
       BindResult::Failed},
      {QStringLiteral("ldaps://%1/"), QStringLiteral("cn=admin,dc=example,dc=org"), QStringLiteral("alice"),
       QStringLiteral("x"), BindResult::Failed},
  };
  for (const Early& c : cases) {
    // The timeout of one second keeps the test short if a case does reach the silent listener.
    const DirectorySettings settings{c.uri.arg(host), server_->CaFile(), c.bindTemplate, QString(), 1};
    const BindOutcome outcome = Authenticate(settings, c.name, c.password);
    EXPECT_EQ(outcome.result, c.result) << settings.uri.toStdString() << " " << c.name.toStdString() << ", "
                                        << Told(outcome);
    // Checked after each case, because the result alone would not show that a connection had been
    // made first.
    EXPECT_FALSE(listener.Connected()) << settings.uri.toStdString() << ": it connected";
  }
}

// The TLS handshake of ldaps:// and the StartTLS request both wait for a server that
// took the connection; neither waits longer than the timeout (the test's own limit is
// generous: it catches a wait for the server to hang up, which never comes).
TEST_F(LdapBindTest, ServerThatNeverAnswersIsUnreachableAfterTheTimeout) {
  test::SilentListener listener;
  ASSERT_TRUE(listener.Valid());
  for (const char* scheme : {"ldaps", "ldap"}) {
    DirectorySettings settings =
        Settings(QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(listener.Port()));
    // Shortened from the fixture's 5 seconds, as each scheme has to wait the timeout out.
    settings.timeoutSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    const BindOutcome outcome = SignIn(QStringLiteral("alice"), settings);
    EXPECT_EQ(outcome.result, BindResult::Unreachable) << scheme << ", " << Told(outcome);
    EXPECT_LT(clock.elapsed(), 10000) << scheme;
    // A connection that was turned away would be Unreachable too, so the listener must have seen
    // one for the result to stand for a timeout.
    EXPECT_TRUE(listener.Connected()) << scheme << ": it never connected";
  }
}

TEST_F(LdapBindTest, StoppedDirectoryIsUnreachable) {
  // The destructor starts the server again however the block is left, so the tests that follow do
  // not find it stopped.
  struct Restart {
    LdapServer* server;
    ~Restart() { server->Start(); }
  };
  {
    server_->Stop();
    // Lives until the end of the inner block, which puts the restart before the sign-in below it.
    const Restart restart{server_};
    for (const QString& uri : {server_->LdapsUri(), server_->Uri()}) {
      const BindOutcome outcome = SignIn(QStringLiteral("alice"), Settings(uri));
      EXPECT_EQ(outcome.result, BindResult::Unreachable) << uri.toStdString() << ", " << Told(outcome);
    }
  }
  // Shows that the results above came from the stopped server, and that sign-in recovers without
  // any further step.
  const BindOutcome again = SignIn(QStringLiteral("alice"), Settings(server_->LdapsUri()));
  EXPECT_EQ(again.result, BindResult::Accepted) << "after the restart, " << Told(again);
}

TEST_F(LdapBindTest, GroupChangeTakesEffectAtTheNextBind) {
  const QString alice = QStringLiteral("alice"), managers = QStringLiteral("managers");
  server_->AddMember(managers, alice);
  // Takes alice out of the group again if the test is left before its own removal; otherwise later
  // tests would see the extra group. The names are spelled out because a local struct cannot use
  // the local variables of the function around it.
  struct Undo {
    LdapServer* server;
    bool done = false;
    ~Undo() {
      if (!done) server->RemoveMember(QStringLiteral("managers"), QStringLiteral("alice"));
    }
  } undo{server_};
  // The lists are compared in order, clerks before managers. Each SignIn call is a separate bind,
  // so the new group has to be read from the directory each time.
  EXPECT_EQ(SignIn(alice, Settings(server_->LdapsUri())).groups,
            (QStringList{QStringLiteral("clerks"), QStringLiteral("managers")}));
  server_->RemoveMember(managers, alice);
  // Set only once the removal has returned, so the destructor neither repeats a finished removal
  // nor skips one that threw.
  undo.done = true;
  EXPECT_EQ(SignIn(alice, Settings(server_->LdapsUri())).groups, QStringList{QStringLiteral("clerks")});
}

}  // namespace
}  // namespace gardix::platform::directory
