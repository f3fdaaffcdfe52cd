#pragma once
// What of a table directory may be shown or stored: a server's connection URI can
// carry a password (in its user-info, or in any password-like option such as
// "sslpassword"). Plain text work, so that the form writer and the designer can
// keep passwords out of forms as the store keeps them out of messages.
#include <QString>

namespace gardix::platform::core {

// The directory with every password of a URI in it replaced by "***", also in a URI
// libpq could not parse. Text without a scheme ("://") is a folder and returned as is.
QString ShownUri(const QString& directory);

// The first password the URI carries, by the name of its option ("password",
// "sslpassword", ...), or an empty text when it carries none.
QString PasswordOptionIn(const QString& directory);

// Whether a connection option names a password ("password", "sslpassword", ...).
bool IsPasswordOption(const QString& keyword);

// The refusal of a URI holding the password option `option`, with where such
// passwords go instead.
QString UriPasswordRefused(const QString& option);

}  // namespace gardix::platform::core
