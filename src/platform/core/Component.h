#pragma once
// Owner/owned components on top of QObject's parent model.
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include "gardix_export.h"

namespace gardix::platform::core {

enum ComponentStateFlag : unsigned {
  csLoading = 1u << 0,
  csDesigning = 1u << 1,
  csDestroying = 1u << 2,
};

// A component is owned by its QObject parent and destroyed with it. A new
// component takes over csDesigning from an owner that is a designing TComponent.
class GARDIX_EXPORT TComponent : public QObject {
  Q_OBJECT
 public:
  explicit TComponent(QObject* owner = nullptr);
  ~TComponent() override;

  QObject* Owner() const { return parent(); }
  // Components owned by this one, in creation order.
  int ComponentCount() const;
  TComponent* Components(int index) const;

  // Class name without namespace, exactly as the most derived Q_OBJECT declares it.
  QString ClassName() const;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }

  unsigned ComponentState() const { return state_; }
  bool IsDesigning() const { return (state_ & csDesigning) != 0; }
  bool IsLoading() const { return (state_ & csLoading) != 0; }
  // Also sets or clears csDesigning on every owned component.
  void SetDesigning(bool designing);
  void SetLoading(bool loading);

  // Called by the form reader once every stored property has been assigned.
  virtual void Loaded();

  // What a stored form said for a property whose value it does not hold itself
  // (where a secret comes from, the handler an event is bound to), so that the
  // form can be written back the same way. Null when the form gave none.
  QJsonValue StoredSource(const char* property) const { return sources_.value(property); }
  void SetStoredSource(const char* property, const QJsonValue& source);

 private:
  unsigned state_ = 0;
  QHash<QByteArray, QJsonValue> sources_;
};

// A class's name without namespace ("TGardix").
QString ClassNameOf(const QMetaObject& meta);

// Counts the components owned by `owner` whose ClassName() equals `className` exactly.
int CountOwnedOfClass(const QObject* owner, const QString& className);

}  // namespace gardix::platform::core
