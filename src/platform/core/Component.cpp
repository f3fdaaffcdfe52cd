/*
 * Implements the component base class: state bits and stored sources live in a private object,
 * while ownership is read from QObject's child list each time. Designing state flows from owner to
 * owned, at construction and through SetDesigning, whereas loading state concerns one component
 * alone. The class name helpers at the end work from Qt's meta-object.
 */
#include "gardix/Component.h"

#include <QByteArray>
#include <QHash>

#include "platform/core/ComponentClass.h"

namespace gardix {

class TComponentPrivate {
 public:
  static TComponentPrivate& Of(const TComponent* component) { return *component->d; }

  unsigned state = 0;
  QHash<QByteArray, QJsonValue> sources;
};

TComponent::TComponent(QObject* owner) : QObject(owner), d(std::make_unique<TComponentPrivate>()) {
  if (const auto* designingOwner = qobject_cast<const TComponent*>(owner);
      designingOwner != nullptr && designingOwner->IsDesigning()) {
    d->state |= csDesigning;
  }
}

TComponent::~TComponent() {
  // Owned components are destroyed after us (by QObject); let them know why.
  d->state |= csDestroying;
  // Marks direct children only; each of them marks its own when its destructor runs.
  for (int i = 0; i < ComponentCount(); ++i) TComponentPrivate::Of(Components(i)).state |= csDestroying;
}

int TComponent::ComponentCount() const {
  int count = 0;
  for (const QObject* child : children()) {
    if (qobject_cast<const TComponent*>(child) != nullptr) ++count;
  }
  return count;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0) return nullptr;
  for (QObject* child : children()) {
    auto* component = qobject_cast<TComponent*>(child);
    // The index counts down on components alone. With children timer, A, B, index 1 skips the
    // timer, drops to 0 at A and returns B.
    if (component != nullptr && index-- == 0) return component;
  }
  return nullptr;
}

QString TComponent::ClassName() const { return platform::core::ClassNameOf(*metaObject()); }

unsigned TComponent::ComponentState() const { return d->state; }
bool TComponent::IsDesigning() const { return (d->state & csDesigning) != 0; }
bool TComponent::IsLoading() const { return (d->state & csLoading) != 0; }

void TComponent::SetDesigning(bool designing) {
  if (designing) {
    d->state |= csDesigning;
  } else {
    d->state &= ~static_cast<unsigned>(csDesigning);
  }
  // Each call recurses, so the whole tree of owned components follows.
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->SetDesigning(designing);
}

void TComponent::SetLoading(bool loading) {
  if (loading) {
    d->state |= csLoading;
  } else {
    d->state &= ~static_cast<unsigned>(csLoading);
  }
}

// An override that does not call this leaves csLoading set unless it clears the bit itself.
void TComponent::Loaded() { SetLoading(false); }

QJsonValue TComponent::StoredSource(const char* property) const { return d->sources.value(property); }

void TComponent::SetStoredSource(const char* property, const QJsonValue& source) {
  // A null source removes the entry, and StoredSource then answers null, as for a property never
  // recorded.
  if (source.isNull() || source.isUndefined()) {
    d->sources.remove(property);
  } else {
    d->sources.insert(property, source);
  }
}

}  // namespace gardix

namespace gardix::platform::core {

QString ClassNameOf(const QMetaObject& meta) {
  const QString name = QString::fromLatin1(meta.className());
  const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
  // For "gardix::TGardix" the separator is at 6, so the name starts at 8: "TGardix".
  return colon < 0 ? name : name.mid(colon + 2);
}

// Counts direct children whose class name matches exactly; a derived class has its own name and is
// not counted.
int CountOwnedOfClass(const QObject* owner, const QString& className) {
  if (owner == nullptr) return 0;
  int count = 0;
  for (const QObject* child : owner->children()) {
    const auto* component = qobject_cast<const TComponent*>(child);
    if (component != nullptr && component->ClassName() == className) ++count;
  }
  return count;
}

}  // namespace gardix::platform::core
