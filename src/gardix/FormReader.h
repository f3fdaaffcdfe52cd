#pragma once
// Stored forms: a JSON file of components with their published property values.
//
// {
//   "components": [
//     { "class": "TGardix", "name": "Gardix1",
//       "properties": { "UseAppDir": false, "TableDir": "data",
//                       "TablePassword": { "env": "GARDIX_TABLE_PASSWORD" },
//                       "TableName": "USERS.DB",
//                       "OnShowAcessLevels": "ShowAccessLevels" } }
//   ]
// }
//
// Properties are assigned through their setters in declaration order (the order of
// Q_PROPERTY), whatever order the file lists them in; then every read component's
// Loaded() runs. A property declared STORED false is a secret: the file may only say
// where it comes from ({"env": NAME} or {"file": PATH}); a plain value is refused.
// A string given for a property whose type is TNotifyEvent names a slot of the owner
// (taking QObject* sender) that the event is bound to. When the owner is a designing
// component, secrets and events are not resolved: only their sources are kept.
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "gardix/Component.h"
#include "gardix/Exception.h"
#include "gardix/gardix_export.h"

namespace gardix {

// Raised for a stored form that cannot be read or written; the message says why.
class GARDIX_EXPORT EFormError : public Exception {
 public:
  using Exception::Exception;
};

using ComponentFactory = std::function<TComponent*(QObject* owner)>;

// Classes the reader can create, by ClassName().
GARDIX_EXPORT void RegisterComponentClass(const QString& className, ComponentFactory factory);

// Creates the stored components owned by `owner` and returns them in file order.
// Errors in the file (unknown class, unknown property, plain secret, missing source)
// raise EFormError; errors raised by a setter pass through unchanged.
GARDIX_EXPORT QList<TComponent*> ReadForm(QObject* owner, const QJsonObject& form);
// As ReadForm; secret files named relative are found in `baseDir`.
GARDIX_EXPORT QList<TComponent*> ReadForm(QObject* owner, const QJsonObject& form, const QString& baseDir);
// A larger file is refused with EFormError.
inline constexpr qint64 kFormFileMaxBytes = 1024 * 1024;
GARDIX_EXPORT QList<TComponent*> ReadFormFile(QObject* owner, const QString& path);

// The stored properties of `components` as a form; secrets are written only as
// the source recorded with SetSecretSource, never as their value.
GARDIX_EXPORT QJsonObject WriteForm(const QList<TComponent*>& components);
// WriteForm into a file, atomically: on failure (EFormError) the file is as it was.
GARDIX_EXPORT void WriteFormFile(const QString& path, const QList<TComponent*>& components);
// Where a secret property of `component` comes from, for WriteForm: {"env": NAME} or {"file": PATH}.
GARDIX_EXPORT void SetSecretSource(TComponent* component, const char* property, const QJsonObject& source);

}  // namespace gardix

