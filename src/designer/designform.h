#pragma once
// The stored form being edited: its components (all in the designing state),
// the file it came from and whether it differs from that file.
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "gardix/Component.h"
#include "platform/design/Registry.h"

namespace gardix::designer {

class TDesignForm : public QObject {
  Q_OBJECT
 public:
  TDesignForm();
  ~TDesignForm() override;

  QList<gardix::TComponent*> Components() const;
  QString FilePath() const { return filePath_; }
  // True when saving would write something other than what was opened or last saved.
  bool Modified() const;

  void New();
  // Errors raise EFormError; the form being edited then stays as it was.
  void Open(const QString& path);
  // Written atomically; errors raise EFormError and leave the file as it was.
  void Save(const QString& path);

  gardix::TComponent* Add(const platform::design::TComponentClass& componentClass);
  // Raises EPropertyError for a name that is not an identifier or is taken.
  void Rename(gardix::TComponent* component, const QString& name);
  void Remove(gardix::TComponent* component);

 signals:
  void ComponentsChanged();

 private:
  QJsonObject Written() const;

  std::unique_ptr<gardix::TComponent> root_;
  QString filePath_;
  QJsonObject saved_;
};

}  // namespace gardix::designer
