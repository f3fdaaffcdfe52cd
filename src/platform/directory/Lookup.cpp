/*
 * Reads the signed-in user's entry over the connection, then the names of the user's groups. The
 * entry is found either by its own DN or by a search for the principal name, as the bind template
 * decides. Groups come from the entry's memberOf values or, when it has none, from a search for
 * groups that list the user. An entry that is not found still leaves the user accepted, while a
 * failed search for the entry or for the groups turns the result into Failed.
 */
#include "platform/directory/Lookup.h"

#include "platform/directory/Escaping.h"

namespace gardix::platform::directory {

namespace {

const char* const kUserAttributes[] = {"displayName", "cn", "memberOf", nullptr};
const char* const kGroupAttributes[] = {"cn", nullptr};
const QString kAnyEntry = QStringLiteral("(objectClass=*)");

BindOutcome Unread(int code) {
  return {BindResult::Failed,
          QStringLiteral("the directory took the password, but the user's entry or groups could not be read (%1)")
              .arg(ldap::Reason(code)),
          {},
          {}};
}

// The attribute type may be written as a name, in either case, or as the numeric identifier of cn.
bool IsCn(const berval& type) {
  const QString name = QString::fromUtf8(type.bv_val, static_cast<qsizetype>(type.bv_len));
  return name.compare(QLatin1String("cn"), Qt::CaseInsensitive) == 0 || name == QLatin1String("2.5.4.3");
}

// A memberOf value names the group by its DN: its cn is the first RDN, as a rule;
// otherwise it is read from the group's entry (a group that cannot be read is left out).
QString GroupName(Connection& connection, const QString& dn) {
  LDAPDN raw = nullptr;
  if (ldap_str2dn(dn.toUtf8().constData(), &raw, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS) {
    const ldap::Dn parsed(raw);
    // The first attribute of the first RDN: for "cn=Staff,ou=groups,dc=example" that is cn with
    // the value "Staff", and no search is needed. The null checks cover a DN without any RDN.
    const LDAPAVA* first = parsed && parsed.get()[0] ? parsed.get()[0][0] : nullptr;
    if (first && IsCn(first->la_attr))
      return QString::fromUtf8(first->la_value.bv_val, static_cast<qsizetype>(first->la_value.bv_len));
  }
  const Connection::Found group = connection.Search(dn, LDAP_SCOPE_BASE, kAnyEntry, kGroupAttributes);
  LDAPMessage* entry = group.code == LDAP_SUCCESS ? ldap_first_entry(connection.Get(), group.message.get()) : nullptr;
  // Empty when the entry was not read or has no cn; ReadUser drops such names at the end.
  return entry ? ldap::ValuesOf(connection.Get(), entry, "cn").value(0) : QString();
}

}  // namespace

BindOutcome ReadUser(Connection& connection, const DirectorySettings& settings, const QString& identity) {
  // The bind has succeeded before this is called, so the result starts as Accepted and only a
  // failed reading changes that.
  BindOutcome out{BindResult::Accepted, {}, {}, {}};
  if (settings.base.isEmpty()) return out;
  LDAP* ld = connection.Get();
  const bool isDn = settings.bindTemplate.contains(QLatin1Char('='));
  // A DN identity is the entry itself, so one base read is enough. A principal name says nothing
  // of where the entry lies, so the whole subtree is searched, with the name escaped for the
  // filter.
  const Connection::Found user =
      isDn ? connection.Search(identity, LDAP_SCOPE_BASE, kAnyEntry, kUserAttributes)
           : connection.Search(settings.base, LDAP_SCOPE_SUBTREE,
                               QStringLiteral("(userPrincipalName=%1)").arg(EscapeFilterValue(identity)),
                               kUserAttributes);
  // A missing object is not a failure: it goes on to the not-found answer below, as a successful
  // search without entries does.
  if (user.code != LDAP_SUCCESS && user.code != LDAP_NO_SUCH_OBJECT) return Unread(user.code);
  LDAPMessage* entry = user.code == LDAP_SUCCESS ? ldap_first_entry(ld, user.message.get()) : nullptr;
  if (!entry) {
    out.detail = QStringLiteral("the user's entry was not found under %1").arg(settings.base);
    return out;
  }
  // Two entries with the same principal name leave open whose groups to take, so none are taken.
  if (ldap_count_entries(ld, user.message.get()) > 1) return Unread(LDAP_MORE_RESULTS_TO_RETURN);
  out.realName = ldap::ValuesOf(ld, entry, "displayName").value(0);
  if (out.realName.isEmpty()) out.realName = ldap::ValuesOf(ld, entry, "cn").value(0);

  const QStringList memberOf = ldap::ValuesOf(ld, entry, "memberOf");
  for (const QString& group : memberOf) out.groups << GroupName(connection, group);
  if (memberOf.isEmpty()) {
    // A directory without memberOf: the groups that name the user as a member.
    const ldap::Text entryDn(ldap_get_dn(ld, entry));
    // The DN is escaped again for the filter: a "\," in it goes in as "\5c,". The identity stands
    // in if libldap gives no DN.
    const QString dn = EscapeFilterValue(entryDn ? QString::fromUtf8(entryDn.get()) : identity);
    const Connection::Found groups = connection.Search(
        settings.base, LDAP_SCOPE_SUBTREE,
        QStringLiteral("(&(|(objectClass=groupOfNames)(objectClass=groupOfUniqueNames))"
                       "(|(member=%1)(uniqueMember=%1)))")
            .arg(dn),
        kGroupAttributes);
    if (groups.code != LDAP_SUCCESS) return Unread(groups.code);
    for (LDAPMessage* g = ldap_first_entry(ld, groups.message.get()); g; g = ldap_next_entry(ld, g))
      out.groups << ldap::ValuesOf(ld, g, "cn").value(0);
  }
  out.groups.removeAll(QString());
  out.groups.sort(Qt::CaseInsensitive);
  // Sorting ignores case but this comparison does not, so "Staff" and "staff" both stay.
  out.groups.removeDuplicates();
  return out;
}

}  // namespace gardix::platform::directory
