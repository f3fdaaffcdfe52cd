/*
 * Reads results out of libldap and copies them into Qt strings, so nothing returned here depends
 * on memory that libldap owns.
 */
#include "platform/directory/Ldap.h"

namespace gardix::platform::directory::ldap {

int LastCode(LDAP* ld) {
  // Stays as the answer when the option cannot be read.
  int code = LDAP_OTHER;
  ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
  return code;
}

QString LastDiagnostic(LDAP* ld) {
  char* raw = nullptr;
  ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &raw);
  // Frees the message on return, after the QString has copied it.
  const Text text(raw);
  return QString::fromUtf8(raw ? raw : "");
}

QString Reason(int code, const QString& diagnostic) {
  QString reason = QString::fromUtf8(ldap_err2string(code));
  if (!diagnostic.trimmed().isEmpty()) reason += QStringLiteral(": ") + diagnostic;
  return reason.simplified();
}

QStringList ValuesOf(LDAP* ld, LDAPMessage* entry, const char* attribute) {
  const Values values(ldap_get_values_len(ld, entry, attribute));
  QStringList out;
  // The array ends with a null pointer; an absent attribute gives no array and so an empty list.
  for (berval** v = values.get(); v && *v; ++v)
    out << QString::fromUtf8((*v)->bv_val, static_cast<qsizetype>((*v)->bv_len));
  return out;
}

}  // namespace gardix::platform::directory::ldap
