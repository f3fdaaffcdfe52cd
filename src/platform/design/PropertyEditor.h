#pragma once
// Property editors: how a designer shows and changes one published property of a
// component. Values are shown and typed as text; SetValue assigns through the
// property's setter, so a component reacts as it does when a form is loaded.
//
// Designer tier: exported from the package for gardix-designer only. Not the host
// API, not installed, and it may change in any release; a package and a designer
// agree on it through kDesignerInterfaceVersion (platform/design/Registry.h).
#include <QFlags>
#include <QMetaProperty>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "gardix/Component.h"
#include "gardix/gardix_export.h"

namespace gardix::platform::design {

enum TPropertyAttribute : unsigned {
  paValueList = 1u << 0,  // GetValues offers the values to choose from
  paDialog = 1u << 1,     // Edit opens a dialog ("..." in the property list)
  paReadOnly = 1u << 2,   // shown, not typed into
};
using TPropertyAttributes = QFlags<TPropertyAttribute>;

// A typed value the property cannot take; the property is left as it was.
class GARDIX_EXPORT EPropertyError : public std::runtime_error {
 public:
  explicit EPropertyError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

class GARDIX_EXPORT TPropertyEditor {
 public:
  TPropertyEditor(gardix::TComponent* component, const QMetaProperty& property);
  virtual ~TPropertyEditor() = default;
  TPropertyEditor(const TPropertyEditor&) = delete;
  TPropertyEditor& operator=(const TPropertyEditor&) = delete;

  virtual TPropertyAttributes GetAttributes() const { return paReadOnly; }
  virtual QString GetValue() const;
  // Raises EPropertyError for text the property cannot take; errors of the setter pass through.
  virtual void SetValue(const QString& value);
  virtual QStringList GetValues() const { return {}; }
  virtual void Edit() {}

  QString GetName() const { return QString::fromLatin1(property_.name()); }
  gardix::TComponent* Component() const { return component_; }

 protected:
  const QMetaProperty& Property() const { return property_; }
  // Writes through the property's setter.
  void SetVariant(const QVariant& value);

 private:
  QPointer<gardix::TComponent> component_;
  QMetaProperty property_;
};

class GARDIX_EXPORT TStringProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() const override { return {}; }
  QString GetValue() const override;
  void SetValue(const QString& value) override;
  QString GetStrValue() const { return GetValue(); }
  void SetStrValue(const QString& value) { SetValue(value); }
};

class GARDIX_EXPORT TIntegerProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() const override { return {}; }
  void SetValue(const QString& value) override;
};

// "False" or "True".
class GARDIX_EXPORT TBoolProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() const override { return paValueList; }
  QString GetValue() const override;
  void SetValue(const QString& value) override;
  QStringList GetValues() const override { return {QStringLiteral("False"), QStringLiteral("True")}; }
};

// An event is stored as the name of the host's handler; a designer never calls it.
class GARDIX_EXPORT TEventProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() const override { return {}; }
  QString GetValue() const override;
  void SetValue(const QString& value) override;
};

// A secret (a property not stored) is never typed into a designer: the value says
// where the host gets it, "env:NAME" or "file:PATH", or is empty (assigned in code).
class GARDIX_EXPORT TSecretSourceProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() const override { return {}; }
  QString GetValue() const override;
  void SetValue(const QString& value) override;
};

// True for names a handler or a component may have: a letter or '_', then letters, digits, '_'.
GARDIX_EXPORT bool IsIdentifier(const QString& name);

}  // namespace gardix::platform::design

Q_DECLARE_OPERATORS_FOR_FLAGS(gardix::platform::design::TPropertyAttributes)
