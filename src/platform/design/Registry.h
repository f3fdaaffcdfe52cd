#pragma once
// What a component package tells a designer: which classes go on which palette
// page, and which property editor edits which property. One registry per process,
// filled by the packages' Register routines.
//
// Designer tier: exported from the package for gardix-designer only. Not the host
// API, not installed, and it may change in any release; a package and a designer
// agree on it through kDesignerInterfaceVersion (platform/design/Registry.h).
#include <QList>
#include <QMetaProperty>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "gardix/FormReader.h"
#include "platform/design/PropertyEditor.h"
#include "gardix/gardix_export.h"

namespace gardix::platform::design {

// The designer tier's version: raise it with any change a package and a designer
// built apart would disagree on (a declaration in the four designer-tier headers, a
// class's layout, the registration routine). GardixRegisterPackage refuses another.
inline constexpr int kDesignerInterfaceVersion = 1;

struct GARDIX_EXPORT TComponentClass {
  const QMetaObject* meta = nullptr;
  gardix::ComponentFactory create;

  QString ClassName() const;
};

template <typename T>
TComponentClass ComponentClass() {
  return {&T::staticMetaObject, [](QObject* owner) { return new T(owner); }};
}

using PropertyEditorFactory =
    std::function<std::unique_ptr<TPropertyEditor>(gardix::TComponent* component, const QMetaProperty& property)>;

struct TPropertyEditorClass {
  QString name;
  PropertyEditorFactory create;
};

template <typename E>
TPropertyEditorClass PropertyEditorClass(const char* name) {
  return {QString::fromLatin1(name), [](gardix::TComponent* component, const QMetaProperty& property) {
            return std::unique_ptr<TPropertyEditor>(new E(component, property));
          }};
}

// Puts `classes` on the palette page `page` (made when new), after those it holds;
// a class already there stays where it is. The classes can then be read from stored forms.
GARDIX_EXPORT void RegisterComponents(const QString& page, const QList<TComponentClass>& classes);

// `editorClass` edits properties of meta type id `propertyType` (qMetaTypeId<T>()) named `propertyName` (empty:
// any name) of `componentClass` and its descendants (null: any class). Registering
// the same triple again replaces its editor.
GARDIX_EXPORT void RegisterPropertyEditor(int propertyType, const QMetaObject* componentClass, const QString& propertyName,
                            const TPropertyEditorClass& editorClass);

// Palette pages in the order they were first registered.
GARDIX_EXPORT QStringList PalettePages();
GARDIX_EXPORT QList<TComponentClass> PaletteClasses(const QString& page);

// The editor for one property: the most specific registration matching its type,
// its component's class and its name (a name beats a class, a nearer class a farther
// one, a later registration an earlier one), else the default editor for its type.
GARDIX_EXPORT std::unique_ptr<TPropertyEditor> GetPropertyEditor(gardix::TComponent* component, const QMetaProperty& property);
// Editors for every published, writable property of `component`, in declaration order.
GARDIX_EXPORT std::vector<std::unique_ptr<TPropertyEditor>> GetComponentProperties(gardix::TComponent* component);

}  // namespace gardix::platform::design
