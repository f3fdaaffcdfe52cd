#pragma once
// Owners of what libldap hands out, each freed by the call libldap names for it, and
// the few readings every step needs. Inside platform/directory only.
#include <ldap.h>
#include <sys/time.h>

#include <QString>
#include <QStringList>
#include <memory>

namespace gardix::platform::directory::ldap {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

struct Unbind {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};

using Handle = std::unique_ptr<LDAP, Unbind>;
using Message = std::unique_ptr<LDAPMessage, FreeWith<ldap_msgfree>>;
using Text = std::unique_ptr<char, FreeWith<ldap_memfree>>;
using Values = std::unique_ptr<berval*, FreeWith<ldap_value_free_len>>;
using Control = std::unique_ptr<LDAPControl, FreeWith<ldap_control_free>>;
using Controls = std::unique_ptr<LDAPControl*, FreeWith<ldap_controls_free>>;
using Dn = std::unique_ptr<LDAPRDN, FreeWith<ldap_dnfree>>;
using Url = std::unique_ptr<LDAPURLDesc, FreeWith<ldap_free_urldesc>>;

inline timeval Seconds(int seconds) { return timeval{seconds, 0}; }

// The connection's last result code and the server's or TLS layer's text for it.
int LastCode(LDAP* ld);
QString LastDiagnostic(LDAP* ld);

// libldap's name of a result code, then the diagnostic when there is one; one line.
QString Reason(int code, const QString& diagnostic = {});

// Every value of one attribute of an entry, as UTF-8 text.
QStringList ValuesOf(LDAP* ld, LDAPMessage* entry, const char* attribute);

}  // namespace gardix::platform::directory::ldap
