#pragma once
// Typed names inside the texts sent to a directory: a DN value (RFC 4514), a search
// filter value (RFC 4515), and the bind name a template makes of a typed user name.
#include <QString>

namespace gardix::platform::directory {

// `, + " \ < > ; =` each after a backslash, a leading "#" or blank and a trailing blank
// likewise, NUL as \00; everything else (non-ASCII included) as it is.
QString EscapeDnValue(const QString& value);

// `* ( ) \` and NUL as \2a \28 \29 \5c \00; everything else, non-ASCII included, as it
// is (sent as UTF-8).
QString EscapeFilterValue(const QString& value);

// The template with each %u replaced by the typed name. A template holding "=" is a DN
// ("uid=%u,ou=people,dc=example,dc=org"): the name goes in DN-escaped. Otherwise it is
// a user principal name ("%u@EXAMPLE.ORG"), where nothing can be escaped: a name holding
// "@", "\", "/" or a control character (Unicode Cc, NUL included) is refused. An empty
// name, or one that is not valid UTF-16, is refused in both forms, and so is every name
// when the template holds no %u (all would sign in as one). Refused: a null string.
QString BindIdentity(const QString& bindTemplate, const QString& typedName);

}  // namespace gardix::platform::directory
