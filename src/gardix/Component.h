#pragma once
// Owner/owned components on top of QObject's parent model.
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <memory>

#include "gardix/gardix_export.h"

namespace gardix {

enum ComponentStateFlag : unsigned {
  csLoading = 1u << 0,
  csDesigning = 1u << 1,
  csDestroying = 1u << 2,
};

class TComponentPrivate;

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

  // ComponentStateFlag bits.
  unsigned ComponentState() const;
  bool IsDesigning() const;
  bool IsLoading() const;
  // Also sets or clears csDesigning on every owned component.
  void SetDesigning(bool designing);
  void SetLoading(bool loading);

  // Called by the form reader once every stored property has been assigned.
  virtual void Loaded();

  // What a stored form said for a property whose value it does not hold itself
  // (where a secret comes from, the handler an event is bound to), so that the
  // form can be written back the same way. Null when the form gave none.
  QJsonValue StoredSource(const char* property) const;
  void SetStoredSource(const char* property, const QJsonValue& source);

 private:
  friend class TComponentPrivate;
  const std::unique_ptr<TComponentPrivate> d;
};

}  // namespace gardix

