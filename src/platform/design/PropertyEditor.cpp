/*
 * Shows a component's properties as text and sets them from text, with an editor class for each
 * kind of value. String, integer and boolean editors parse the text and write through Qt's
 * property system in SetVariant; event and secret source editors keep JSON on the component
 * instead. Text that does not fit, or a component that is gone, ends in Refuse, which throws
 * EPropertyError naming the property.
 */
#include "platform/design/PropertyEditor.h"

#include <QJsonObject>

#include "gardix/FormReader.h"

namespace gardix::platform::design {

namespace {

// These words are both the JSON keys of a stored source and the prefixes of its text form, so
// changing one makes sources already stored unreadable here.
const QString kEnv = QStringLiteral("env");
const QString kFile = QStringLiteral("file");

[[noreturn]] void Refuse(const TPropertyEditor& editor, const QString& why) {
  throw EPropertyError(QStringLiteral("%1: %2").arg(editor.GetName(), why));
}

}  // namespace

bool IsIdentifier(const QString& name) {
  if (name.isEmpty() || name.front().isDigit()) return false;
  for (const QChar c : name) {
    // The limit of 128 is needed because isLetterOrNumber accepts letters of every script: "_a1"
    // passes, "é" does not.
    if (!(c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber()))) return false;
  }
  return true;
}

TPropertyEditor::TPropertyEditor(gardix::TComponent* component, const QMetaProperty& property)
    : component_(component), property_(property) {}

QString TPropertyEditor::GetValue() const {
  return component_ ? property_.read(component_.data()).toString() : QString();
}

// The default for editors that do not override it: every value is refused.
void TPropertyEditor::SetValue(const QString&) { Refuse(*this, QStringLiteral("the property is read-only")); }

void TPropertyEditor::SetVariant(const QVariant& value) {
  if (!component_) Refuse(*this, QStringLiteral("the component no longer exists"));
  if (!property_.write(component_.data(), value)) Refuse(*this, QStringLiteral("the value cannot be assigned"));
}

QString TStringProperty::GetValue() const { return TPropertyEditor::GetValue(); }

void TStringProperty::SetValue(const QString& value) { SetVariant(value); }

void TIntegerProperty::SetValue(const QString& value) {
  bool ok = false;
  // toInt also fails outside the range of int, so "3000000000" gets the same refusal as "abc".
  const int number = value.trimmed().toInt(&ok);
  if (!ok) Refuse(*this, QStringLiteral("\"%1\" is not a whole number").arg(value));
  SetVariant(number);
}

QString TBoolProperty::GetValue() const {
  // Qt spells a true bool "true"; any other text, including the empty one for a missing component,
  // shows as False.
  return TPropertyEditor::GetValue() == u"true" ? QStringLiteral("True") : QStringLiteral("False");
}

void TBoolProperty::SetValue(const QString& value) {
  const QString text = value.trimmed();
  if (text.compare(u"True", Qt::CaseInsensitive) == 0) return SetVariant(true);
  if (text.compare(u"False", Qt::CaseInsensitive) == 0) return SetVariant(false);
  Refuse(*this, QStringLiteral("\"%1\" is neither True nor False").arg(value));
}

QString TEventProperty::GetValue() const {
  return Component() ? Component()->StoredSource(Property().name()).toString() : QString();
}

void TEventProperty::SetValue(const QString& value) {
  const QString name = value.trimmed();
  if (!name.isEmpty() && !IsIdentifier(name)) {
    Refuse(*this, QStringLiteral("\"%1\" is not a handler name").arg(value));
  }
  if (!Component()) Refuse(*this, QStringLiteral("the component no longer exists"));
  // Empty text stores a JSON null in place of a handler name.
  Component()->SetStoredSource(Property().name(), name.isEmpty() ? QJsonValue() : QJsonValue(name));
}

QString TSecretSourceProperty::GetValue() const {
  if (!Component()) return {};
  const QJsonObject source = Component()->StoredSource(Property().name()).toObject();
  // Shows where the secret comes from, not the secret: {"env": "DB_PASS"} reads as env:DB_PASS. If
  // both keys are present, env wins.
  if (source.contains(kEnv)) return kEnv + u':' + source.value(kEnv).toString();
  if (source.contains(kFile)) return kFile + u':' + source.value(kFile).toString();
  return {};
}

void TSecretSourceProperty::SetValue(const QString& value) {
  if (!Component()) Refuse(*this, QStringLiteral("the component no longer exists"));
  const QString text = value.trimmed();
  if (text.isEmpty()) return Component()->SetStoredSource(Property().name(), QJsonValue());
  // Only the first colon splits, so "file:C:/keys/a" gives the path "C:/keys/a". Without a colon
  // the name stays empty and both checks below fail. The kind is matched exactly, so "ENV:X" is
  // refused.
  const qsizetype colon = text.indexOf(u':');
  const QString kind = text.left(colon);
  const QString name = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
  const bool valid = (kind == kEnv && IsIdentifier(name)) || (kind == kFile && !name.isEmpty());
  if (!valid) {
    Refuse(*this, QStringLiteral("say where the host gets it: env:NAME (an environment variable) "
                                 "or file:PATH (a file, relative to the form)"));
  }
  gardix::SetSecretSource(Component(), Property().name(), QJsonObject{{kind, name}});
}

}  // namespace gardix::platform::design
