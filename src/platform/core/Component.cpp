#include "platform/core/Component.h"

namespace gardix::platform::core {

QString ClassNameOf(const QMetaObject& meta) {
  const QString name = QString::fromLatin1(meta.className());
  const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
  return colon < 0 ? name : name.mid(colon + 2);
}

TComponent::TComponent(QObject* owner) : QObject(owner) {
  if (const auto* designingOwner = qobject_cast<const TComponent*>(owner);
      designingOwner != nullptr && designingOwner->IsDesigning()) {
    state_ |= csDesigning;
  }
}

TComponent::~TComponent() {
  // Owned components are destroyed after us (by QObject); let them know why.
  state_ |= csDestroying;
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->state_ |= csDestroying;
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
    if (component != nullptr && index-- == 0) return component;
  }
  return nullptr;
}

QString TComponent::ClassName() const { return ClassNameOf(*metaObject()); }

void TComponent::SetDesigning(bool designing) {
  if (designing) {
    state_ |= csDesigning;
  } else {
    state_ &= ~static_cast<unsigned>(csDesigning);
  }
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->SetDesigning(designing);
}

void TComponent::SetLoading(bool loading) {
  if (loading) {
    state_ |= csLoading;
  } else {
    state_ &= ~static_cast<unsigned>(csLoading);
  }
}

void TComponent::Loaded() { SetLoading(false); }

void TComponent::SetStoredSource(const char* property, const QJsonValue& source) {
  if (source.isNull() || source.isUndefined()) {
    sources_.remove(property);
  } else {
    sources_.insert(property, source);
  }
}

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
