/*
 * Turns stored JSON forms into components and back. Reading looks up each entry's class in a
 * shared registry, so a class must be registered before a form that uses it is read; the component
 * is then created, named and given its properties, and Loaded() runs only when the whole form has
 * succeeded. Writing walks the same properties. Secrets and events travel as sources, recorded on
 * the component during reading and copied out again during writing, so their values do not reach
 * the form. Errors found here are thrown as EFormError through Fail.
 */
#include "gardix/FormReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QSaveFile>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/ConnectionText.h"
#include "gardix/Events.h"
#include "platform/core/QtCompat.h"
#include "platform/core/SecretFile.h"

namespace gardix::platform::core {

namespace {

const QString kComponents = QStringLiteral("components");
const QString kClass = QStringLiteral("class");
const QString kName = QStringLiteral("name");
const QString kProperties = QStringLiteral("properties");
const QString kEnv = QStringLiteral("env");
const QString kFile = QStringLiteral("file");

// A static inside the function is built on first use, so classes may be registered from static
// initialisers elsewhere, whatever order those run in.
QHash<QString, ComponentFactory>& Registry() {
  static QHash<QString, ComponentFactory> registry;
  return registry;
}

[[noreturn]] void Fail(const QString& message) { throw EFormError(message); }

// Properties of QObject itself (objectName) are not part of a stored form: the name has its own key.
int FirstStoredProperty() { return QObject::staticMetaObject.propertyCount(); }

bool IsEvent(const QMetaProperty& property) {
  return MetaTypeId(property) == qMetaTypeId<TNotifyEvent>();
}

// A property declared with STORED false counts as a secret. Changing that attribute on a property
// changes how forms read and write it.
bool IsSecret(const QMetaProperty& property) { return !property.isStored(); }

QString Where(const TComponent& component, const QMetaProperty& property) {
  return QStringLiteral("%1.%2").arg(component.Name(), QString::fromLatin1(property.name()));
}

struct ReadContext {
  QObject* owner;
  QString baseDir;  // relative secret files are found here
  // A form opened in a designer keeps secrets and handlers as the names it gives:
  // the designer has neither the secret nor the host's slots.
  bool designing = false;
};

// A null owner, or one that is not a TComponent, counts as not designing.
bool OwnerIsDesigning(const QObject* owner) {
  const auto* component = qobject_cast<const TComponent*>(owner);
  return component != nullptr && component->IsDesigning();
}

// Accepts an object with exactly one key, "env" or "file", holding a non-empty text. With some
// other single key the lookup of "file" gives an undefined value, which fails the text test;
// {"env": "A", "file": "b"} fails on its size.
bool IsSecretSource(const QJsonValue& value) {
  if (!value.isObject()) return false;
  const QJsonObject source = value.toObject();
  if (source.size() != 1) return false;
  const QJsonValue name = source.contains(kEnv) ? source.value(kEnv) : source.value(kFile);
  return name.isString() && !name.toString().isEmpty();
}

// Turns the file error into a form error that also says which property asked for the file.
QString SecretFromFile(const QString& path, const QString& where) {
  try {
    return ReadSecretFile(path);
  } catch (const ESecretFileError& e) {
    Fail(QStringLiteral("%1: %2").arg(where, QString::fromUtf8(e.what())));
  }
}

// Gives the secret itself, so it is called only outside a designer. A value written directly into
// the form is refused, and the message does not repeat it.
QString ResolveSecret(const QJsonValue& value, const QString& where, const ReadContext& context) {
  if (!IsSecretSource(value)) {
    Fail(QStringLiteral("%1 is a secret: the form may only name its source, "
                        "{\"env\": NAME} or {\"file\": PATH}")
             .arg(where));
  }
  const QJsonObject source = value.toObject();
  if (source.contains(kEnv)) {
    const QString name = source.value(kEnv).toString();
    // Being set is tested apart from the value: a variable that is set but empty is accepted and
    // gives an empty secret.
    if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
      Fail(QStringLiteral("%1: the environment variable %2 is not set").arg(where, name));
    }
    return qEnvironmentVariable(name.toLocal8Bit().constData());
  }
  // filePath() leaves an absolute path as it is; a relative one is taken from the form's base
  // directory.
  return SecretFromFile(QDir(context.baseDir).filePath(source.value(kFile).toString()), where);
}

// Looks the slot up by name when the form is read, so a misspelt handler fails there and not when
// the event fires. An empty name gives an empty handler, which callers must test before calling.
TNotifyEvent BindEvent(QObject* owner, const QString& slot, const QString& where) {
  if (slot.isEmpty()) return {};
  if (owner == nullptr) Fail(QStringLiteral("%1: an event needs an owner to bind to").arg(where));
  // The form gives just the name; the argument list is fixed. "OnClick" is looked up as
  // "OnClick(QObject*)", so a slot of that name with other parameters is not found.
  const QByteArray signature = QMetaObject::normalizedSignature((slot + QStringLiteral("(QObject*)")).toLatin1());
  const int index = owner->metaObject()->indexOfMethod(signature.constData());
  if (index < 0) {
    Fail(QStringLiteral("%1: the owner has no slot %2").arg(where, QString::fromLatin1(signature)));
  }
  const QMetaMethod method = owner->metaObject()->method(index);
  // The QPointer becomes null when the owner is destroyed, so a handler that outlives its owner
  // does nothing.
  return [target = QPointer<QObject>(owner), method](QObject* sender) {
    if (target) method.invoke(target.data(), Qt::DirectConnection, Q_ARG(QObject*, sender));
  };
}

// JSON numbers are held as doubles here: 3.0 passes as an integer, 3.5 does not.
bool IsIntegral(const QJsonValue& json) {
  return json.isDouble() && std::trunc(json.toDouble()) == json.toDouble();
}

// A number must be one of the enumeration's values (for flags: made of its bits).
bool IsEnumerated(const QMetaEnum& enumerator, int value) {
  if (!enumerator.isFlag()) return enumerator.valueToKey(value) != nullptr;
  // Zero has no bits to name, so it is valid for flags even without a key of that value.
  if (value == 0) return true;
  bool ok = false;
  // The value must survive a trip through its keys. With flags A = 1 and B = 2, 3 becomes "A|B"
  // and returns as 3, while 5 becomes "A", returns as 1 and is refused.
  return enumerator.keysToValue(enumerator.valueToKeys(value).constData(), &ok) == value && ok;
}

QVariant EnumValue(const QMetaProperty& property, const QJsonValue& json, const QString& where) {
  const QMetaEnum enumerator = property.enumerator();
  bool ok = false;
  int value = 0;
  if (json.isString()) {
    const QByteArray key = json.toString().toLatin1();
    // For flags the text may join several keys with "|"; a plain enumeration takes a single key.
    value = enumerator.isFlag() ? enumerator.keysToValue(key.constData(), &ok)
                                : enumerator.keyToValue(key.constData(), &ok);
  } else if (IsIntegral(json) && json.toDouble() >= std::numeric_limits<int>::min() &&
             json.toDouble() <= std::numeric_limits<int>::max()) {
    // The range is tested first because toInt() gives 0 for a number that does not fit an int, and
    // 0 could pass as a valid value.
    value = json.toInt();
    ok = IsEnumerated(enumerator, value);
  }
  if (!ok) Fail(QStringLiteral("%1: invalid value for %2").arg(where, QString::fromLatin1(enumerator.name())));
  return value;
}

// The JSON kind must fit the property's type; no lenient text-to-number or
// text-to-bool guessing, a typo in a form is an error.
QVariant PlainValue(const QMetaProperty& property, const QJsonValue& json, const QString& where) {
  // Enumerations go first because they accept either a key or a number, which the type switch
  // below would not sort out.
  if (property.isEnumType()) return EnumValue(property, json, where);
  const int type = MetaTypeId(property);
  bool fits = true;
  switch (type) {
    case QMetaType::Bool: fits = json.isBool(); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: fits = IsIntegral(json); break;
    case QMetaType::Double:
    case QMetaType::Float: fits = json.isDouble(); break;
    case QMetaType::QString:
    case QMetaType::QByteArray: fits = json.isString(); break;
    // Other types have no fixed JSON kind and depend on the conversion below alone.
    default: break;
  }
  QVariant value = json.toVariant();
  if (!fits || !ConvertTo(value, type)) {
    Fail(QStringLiteral("%1: invalid value for type %2").arg(where, MetaTypeName(type)));
  }
  return value;
}

// Assigns one property by its kind: a secret is resolved, an event is bound and anything else is
// converted. For the first two the form's own text is recorded as well, since StoredProperties
// writes that back and not the value.
void AssignProperty(TComponent& component, const QMetaProperty& property, const QJsonValue& json,
                    const ReadContext& context) {
  const QString where = Where(component, property);
  QVariant value;
  QJsonValue source;
  // In a designer only the shape of the source is checked. It is recorded and the property itself
  // is left unwritten, so a form opens even where the variable, file or slot does not exist.
  if (context.designing && (IsSecret(property) || IsEvent(property))) {
    if (IsSecret(property) ? !IsSecretSource(json) : !json.isString()) {
      Fail(QStringLiteral("%1: invalid source").arg(where));
    }
    component.SetStoredSource(property.name(), json);
    return;
  }
  if (IsSecret(property)) {
    value = ResolveSecret(json, where, context);
    source = json;
  } else if (IsEvent(property)) {
    if (!json.isString()) Fail(QStringLiteral("%1: an event is given by the name of a slot").arg(where));
    value = QVariant::fromValue(BindEvent(context.owner, json.toString(), where));
    source = json;
  } else {
    value = PlainValue(property, json, where);
  }
  if (!property.write(&component, value)) Fail(QStringLiteral("%1: the value cannot be assigned").arg(where));
  if (!source.isUndefined()) component.SetStoredSource(property.name(), source);
}

// Runs over all the names before the first assignment, so that a misspelt one is reported before
// any setter has run.
void CheckPropertyNames(const TComponent& component, const QJsonObject& properties) {
  const QMetaObject* meta = component.metaObject();
  for (auto it = properties.begin(); it != properties.end(); ++it) {
    const int index = meta->indexOfProperty(it.key().toLatin1().constData());
    // An unknown name has index -1 and objectName lies below the first stored property, so one
    // comparison refuses both.
    if (index < FirstStoredProperty() || !meta->property(index).isWritable()) {
      Fail(QStringLiteral("%1: unknown property %2 of class %3")
               .arg(component.Name(), it.key(), component.ClassName()));
    }
  }
}

// Declaration order (base classes first), whatever order the file lists them in.
void AssignProperties(TComponent& component, const QJsonObject& properties, const ReadContext& context) {
  CheckPropertyNames(component, properties);
  const QMetaObject* meta = component.metaObject();
  for (int i = FirstStoredProperty(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const auto it = properties.find(QString::fromLatin1(property.name()));
    if (it != properties.end()) AssignProperty(component, property, *it, context);
  }
}

// Looks at direct children only, and compares names with case. Without an owner there is nothing
// to compare with, so names are not checked.
bool NameTaken(const QObject* owner, const QString& name) {
  if (owner == nullptr) return false;
  for (const QObject* child : owner->children()) {
    if (qobject_cast<const TComponent*>(child) != nullptr && child->objectName() == name) return true;
  }
  return false;
}

std::unique_ptr<TComponent> CreateComponent(const QJsonValue& entry, const ReadContext& context) {
  const QJsonObject object = entry.toObject();
  const QString className = object.value(kClass).toString();
  const QString name = object.value(kName).toString();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() != kClass && it.key() != kName && it.key() != kProperties) {
      Fail(QStringLiteral("%1: unknown key %2 in a stored component").arg(name, it.key()));
    }
  }
  // An entry that is not an object was read as an empty one above, passed the key loop and is
  // refused here.
  if (!entry.isObject() || className.isEmpty() || name.isEmpty()) {
    Fail(QStringLiteral("a stored component needs a \"class\" and a \"name\""));
  }
  const auto factory = Registry().constFind(className);
  if (factory == Registry().constEnd()) Fail(QStringLiteral("%1: unknown class %2").arg(name, className));
  if (NameTaken(context.owner, name)) Fail(QStringLiteral("a component named %1 already exists").arg(name));
  // Held by unique_ptr until the form is complete: if a later step throws, the component is
  // deleted, and a QObject leaves its parent's children when it is deleted.
  std::unique_ptr<TComponent> component((*factory)(context.owner));
  if (!component) Fail(QStringLiteral("%1: class %2 could not be created").arg(name, className));
  component->SetName(name);
  // Set before the first property, so that setters can tell loading from a change at run time.
  // Read clears it.
  component->SetLoading(true);
  const QJsonValue properties = object.value(kProperties);
  // The key may be left out, which assigns nothing, but an explicit null is refused.
  if (!properties.isUndefined() && !properties.isObject()) {
    Fail(QStringLiteral("%1: \"properties\" must be an object").arg(name));
  }
  AssignProperties(*component, properties.toObject(), context);
  return component;
}

QList<TComponent*> Read(const QJsonObject& form, const ReadContext& context) {
  const QJsonValue entries = form.value(kComponents);
  if (!entries.isArray()) Fail(QStringLiteral("a stored form holds a \"components\" array"));
  // Keeps reading all or nothing: if the third entry fails, the two components before it are
  // destroyed with this vector.
  std::vector<std::unique_ptr<TComponent>> created;
  for (const QJsonValue& entry : entries.toArray()) created.push_back(CreateComponent(entry, context));
  QList<TComponent*> components;
  // From here on the components are no longer deleted by this function; they belong to their
  // QObject parent or, without one, to the caller.
  for (auto& component : created) components.append(component.release());
  // A separate loop, so that every component of the form exists with its properties assigned
  // before the first Loaded() runs.
  for (TComponent* component : components) {
    component->SetLoading(false);
    component->Loaded();
  }
  return components;
}

QJsonValue StoredValue(const QMetaProperty& property, const TComponent& component) {
  const QVariant value = property.read(&component);
  if (property.isEnumType()) {
    const QMetaEnum enumerator = property.enumerator();
    const QByteArray key = enumerator.isFlag() ? enumerator.valueToKeys(value.toInt())
                                               : QByteArray(enumerator.valueToKey(value.toInt()));
    // Keys are preferred to numbers. Flags of 0 without a key for it give an empty text and are
    // written as the number 0, which IsEnumerated accepts on reading.
    if (!key.isEmpty()) return QString::fromLatin1(key);
    return value.toInt();
  }
  const QJsonValue json = QJsonValue::fromVariant(value);
  // A JSON null made from a variant that does hold a value means the type has no JSON form.
  // Failing here avoids saving a form that has lost the value.
  if (json.isUndefined() || (json.isNull() && !IsNull(value))) {
    Fail(QStringLiteral("%1 cannot be stored").arg(Where(component, property)));
  }
  return json;
}

// A form is stored in the clear: a connection URI in it must not carry a password.
void RefuseStoredPassword(const TComponent& component, const QString& property, const QJsonValue& value) {
  // Numbers and booleans give an empty text here and so pass.
  const QString option = PasswordOptionIn(value.toString());
  if (option.isEmpty()) return;
  Fail(QStringLiteral("%1.%2: a form is stored in the clear, and %3").arg(component.Name(), property, UriPasswordRefused(option)));
}

QJsonObject StoredProperties(const TComponent& component) {
  QJsonObject properties;
  const QMetaObject* meta = component.metaObject();
  for (int i = FirstStoredProperty(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    // CheckPropertyNames refuses read-only properties, so writing one would make a form that
    // cannot be read back.
    if (!property.isWritable()) continue;
    const QString name = QString::fromLatin1(property.name());
    // The value of a secret or event is not even read; without a recorded source the property is
    // left out of the form.
    if (IsSecret(property) || IsEvent(property)) {
      const QJsonValue source = component.StoredSource(property.name());
      if (!source.isNull() && !source.isUndefined()) properties.insert(name, source);
    } else {
      const QJsonValue value = StoredValue(property, component);
      RefuseStoredPassword(component, name, value);
      properties.insert(name, value);
    }
  }
  return properties;
}

}  // namespace

}  // namespace gardix::platform::core

namespace gardix {

using namespace platform::core;  // the helpers above

// Registering a name again replaces its earlier factory.
void RegisterComponentClass(const QString& className, ComponentFactory factory) {
  Registry().insert(className, std::move(factory));
}

// Without a base directory, relative secret files are looked for in the directory current at the
// time of the call.
QList<TComponent*> ReadForm(QObject* owner, const QJsonObject& form) {
  return Read(form, ReadContext{owner, QDir::currentPath(), OwnerIsDesigning(owner)});
}

QList<TComponent*> ReadForm(QObject* owner, const QJsonObject& form, const QString& baseDir) {
  return Read(form, ReadContext{owner, QDir(baseDir).absolutePath(), OwnerIsDesigning(owner)});
}

QList<TComponent*> ReadFormFile(QObject* owner, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail(QStringLiteral("cannot read the form file %1").arg(path));
  // One byte past the limit tells a file that is too large without reading it whole
  // (a device such as /dev/zero never ends).
  const QByteArray text = file.read(kFormFileMaxBytes + 1);
  if (text.size() > kFormFileMaxBytes)
    Fail(QStringLiteral("the form file %1 is larger than %2 bytes").arg(path).arg(kFormFileMaxBytes));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    Fail(QStringLiteral("%1 is not a stored form (offset %2: %3)")
             .arg(path)
             .arg(error.offset)
             .arg(error.errorString()));
  }
  // Relative secret files are found beside the form file, wherever the program was started.
  return Read(document.object(), ReadContext{owner, QFileInfo(path).absolutePath(), OwnerIsDesigning(owner)});
}

QJsonObject WriteForm(const QList<TComponent*>& components) {
  QJsonArray entries;
  for (const TComponent* component : components) {
    entries.append(QJsonObject{{kClass, component->ClassName()},
                               {kName, component->Name()},
                               {kProperties, StoredProperties(*component)}});
  }
  return QJsonObject{{kComponents, entries}};
}

void WriteFormFile(const QString& path, const QList<TComponent*>& components) {
  // Built before the file is opened, so a property that cannot be stored throws without touching
  // the target.
  const QByteArray text = QJsonDocument(WriteForm(components)).toJson(QJsonDocument::Indented);
  // Written beside the target and renamed over it: a failed save leaves the old file whole.
  QSaveFile file(path);
  // The order matters: commit() runs only after a complete write, and without it QSaveFile
  // discards its temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    Fail(QStringLiteral("cannot write the form file %1: %2").arg(path, file.errorString()));
  }
}

// Records where the secret will come from, for the next WriteForm. It neither resolves the source
// nor changes the property's present value. The component must not be null.
void SetSecretSource(TComponent* component, const char* property, const QJsonObject& source) {
  const int index = component->metaObject()->indexOfProperty(property);
  if (index < FirstStoredProperty() || !IsSecret(component->metaObject()->property(index))) {
    Fail(QStringLiteral("%1.%2 is not a secret property").arg(component->Name(), QString::fromLatin1(property)));
  }
  if (!IsSecretSource(source)) {
    Fail(QStringLiteral("%1.%2: a secret source is {\"env\": NAME} or {\"file\": PATH}")
             .arg(component->Name(), QString::fromLatin1(property)));
  }
  component->SetStoredSource(property, source);
}

}  // namespace gardix
