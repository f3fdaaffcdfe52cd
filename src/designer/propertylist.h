#pragma once
// The property list of the selected component: its name, then every published
// property with its value as its editor shows it, edited in place; "..." opens
// the editor's dialog. Every change goes through the property's editor.
#include <QHash>
#include <QPointer>
#include <QTableWidget>
#include <memory>
#include <vector>

#include "gardix/Component.h"
#include "platform/design/PropertyEditor.h"

namespace gardix::designer {

class TDesignForm;

class TPropertyList : public QTableWidget {
  Q_OBJECT
 public:
  TPropertyList(TDesignForm& form, QWidget* parent = nullptr);
  ~TPropertyList() override;

  void ShowComponent(gardix::TComponent* component);
  gardix::TComponent* Current() const { return component_; }
  // Shows every value again as the editors read it (a setter may change others).
  void RefreshValues();
  // Applies a value still being typed (before a save or a close).
  void CommitPending();

 signals:
  void Changed();

 private:
  // The rows' widgets outlive their rows (the view deletes them later) and the
  // editors: a line edit losing the focus then still reports editingFinished.
  void DetachCells();
  void AddNameRow();
  void AddEditorRow(int row, platform::design::TPropertyEditor& editor);
  QWidget* ValueWidget(platform::design::TPropertyEditor& editor);
  // Runs a change; its error is shown, and the values are shown again either way.
  void Apply(const std::function<void()>& change);

  TDesignForm& form_;
  QPointer<gardix::TComponent> component_;
  std::vector<std::unique_ptr<platform::design::TPropertyEditor>> editors_;
  // The value widgets of the rows shown, by property name. Not looked up by object
  // name: the previous rows' widgets, awaiting deletion, carry the same names.
  QHash<QString, QPointer<QWidget>> valueWidgets_;
  bool applying_ = false;
};

}  // namespace gardix::designer
