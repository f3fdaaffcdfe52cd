/*
 * Keeps one process-wide table of palette pages and property editor registrations, and answers a
 * designer's queries from it. Registration calls fill the table and also pass component classes on
 * to the form reader's class registry. A query for a component's properties walks its meta-object
 * and resolves an editor per writable property: matching registrations are ranked, the best one's
 * factory runs, and a built-in default steps in when none matches. Registrations must therefore
 * come before the queries that should see them.
 */
#include "platform/design/Registry.h"

#include <vector>

#include "platform/core/ComponentClass.h"
#include "gardix/Events.h"
#include "platform/core/QtCompat.h"

namespace gardix::platform::design {

namespace {

struct Page {
  QString name;
  QList<TComponentClass> classes;
};

struct EditorRegistration {
  int type;  // meta type id
  const QMetaObject* componentClass;
  QString propertyName;
  TPropertyEditorClass editor;
};

struct DesignRegistry {
  std::vector<Page> pages;
  std::vector<EditorRegistration> editors;
};

// Built on the first call, so a registration made during static initialisation finds it ready.
DesignRegistry& Registry() {
  static DesignRegistry registry;
  return registry;
}

// Adds the page when it is missing. The reference points into the vector and holds only until
// another page is added.
Page& PageNamed(const QString& name) {
  for (Page& page : Registry().pages) {
    if (page.name == name) return page;
  }
  return Registry().pages.emplace_back(Page{name, {}});
}

// How many steps up from `meta` `ancestor` is, or -1 when it is not an ancestor.
int Distance(const QMetaObject* meta, const QMetaObject* ancestor) {
  // The class itself is 0 steps away, its direct base 1.
  int steps = 0;
  for (; meta != nullptr; meta = meta->superClass(), ++steps) {
    if (meta == ancestor) return steps;
  }
  return -1;
}

struct Specificity {
  bool named;
  int distance;  // of the registered class; large when any class
  // The name is compared first: a named match for any class outranks an unnamed one at distance 0.
  // Otherwise the smaller distance ranks higher.
  bool operator>=(const Specificity& other) const {
    if (named != other.named) return named;
    return distance <= other.distance;
  }
};

// Far beyond a real inheritance depth, so a registration for any class ranks behind one for a
// specific class.
constexpr int kAnyClass = 1 << 20;

std::unique_ptr<TPropertyEditor> DefaultEditor(gardix::TComponent* component, const QMetaProperty& property) {
  // Must come before the type checks: an unstored QString would otherwise get the plain string
  // editor.
  if (!property.isStored()) return std::make_unique<TSecretSourceProperty>(component, property);
  const int type = core::MetaTypeId(property);
  if (type == qMetaTypeId<gardix::TNotifyEvent>()) return std::make_unique<TEventProperty>(component, property);
  if (!property.isEnumType()) {
    switch (type) {
      case QMetaType::Bool: return std::make_unique<TBoolProperty>(component, property);
      case QMetaType::Int: return std::make_unique<TIntegerProperty>(component, property);
      case QMetaType::QString: return std::make_unique<TStringProperty>(component, property);
      default: break;
    }
  }
  return std::make_unique<TPropertyEditor>(component, property);  // shown, read-only
}

}  // namespace

QString TComponentClass::ClassName() const { return core::ClassNameOf(*meta); }

void RegisterComponents(const QString& page, const QList<TComponentClass>& classes) {
  Page& target = PageNamed(page);
  for (const TComponentClass& added : classes) {
    gardix::RegisterComponentClass(added.ClassName(), added.create);
    bool present = false;
    // Compared by meta-object and within this page only, so a class may sit on several pages.
    for (const TComponentClass& existing : target.classes) present = present || existing.meta == added.meta;
    if (!present) target.classes.append(added);
  }
}

void RegisterPropertyEditor(int propertyType, const QMetaObject* componentClass, const QString& propertyName,
                            const TPropertyEditorClass& editorClass) {
  for (EditorRegistration& r : Registry().editors) {
    if (r.type == propertyType && r.componentClass == componentClass && r.propertyName == propertyName) {
      // Replacing in place keeps one entry per triple, so two entries matching the same property
      // never tie in rank.
      r.editor = editorClass;
      return;
    }
  }
  Registry().editors.push_back({propertyType, componentClass, propertyName, editorClass});
}

QStringList PalettePages() {
  QStringList names;
  for (const Page& page : Registry().pages) names.append(page.name);
  return names;
}

QList<TComponentClass> PaletteClasses(const QString& page) {
  for (const Page& p : Registry().pages) {
    if (p.name == page) return p.classes;
  }
  return {};
}

std::unique_ptr<TPropertyEditor> GetPropertyEditor(gardix::TComponent* component, const QMetaProperty& property) {
  const EditorRegistration* best = nullptr;
  // One step worse than an unnamed any-class match, so the first match of whatever kind is taken.
  Specificity bestRank{false, kAnyClass + 1};
  for (const EditorRegistration& r : Registry().editors) {
    if (r.type != core::MetaTypeId(property)) continue;
    if (!r.propertyName.isEmpty() && r.propertyName != QLatin1String(property.name())) continue;
    const int distance = r.componentClass ? Distance(component->metaObject(), r.componentClass) : kAnyClass;
    if (distance < 0) continue;
    const Specificity rank{!r.propertyName.isEmpty(), distance};
    if (rank >= bestRank) {
      best = &r;
      bestRank = rank;
    }
  }
  return best ? best->editor.create(component, property) : DefaultEditor(component, property);
}

std::vector<std::unique_ptr<TPropertyEditor>> GetComponentProperties(gardix::TComponent* component) {
  std::vector<std::unique_ptr<TPropertyEditor>> editors;
  const QMetaObject* meta = component->metaObject();
  // Starts past QObject's own properties, which leaves out objectName; inherited properties come
  // before a class's own.
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (property.isWritable()) editors.push_back(GetPropertyEditor(component, property));
  }
  return editors;
}

}  // namespace gardix::platform::design
