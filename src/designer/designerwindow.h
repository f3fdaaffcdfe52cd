#pragma once
// gardix-designer's window: the palette (a tab per registered page), the form's
// components as icons with their names, and the selected one's property list.
#include <QMainWindow>
#include <QString>

#include "designer/designform.h"

class QAction;
class QCloseEvent;
class QListWidget;
class QTabWidget;

namespace gardix::designer {

class TPropertyList;

class TDesignerWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit TDesignerWindow(QWidget* parent = nullptr);

  TDesignForm& Form() { return form_; }
  // Errors are shown in an error box; false when the form was not read or written.
  bool OpenForm(const QString& path);
  bool SaveForm(const QString& path);
  // Selects a component of the form (null: none) and lists its properties.
  void Select(gardix::TComponent* component);
  QAction* Action(const char* objectName) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateActions();
  void BuildPalette();
  void ShowComponents();
  void UpdateTitle();
  // Asks about unsaved changes; false when the user keeps the form open.
  bool MayDiscard();
  void NewForm();
  void AskOpen();
  bool Save();
  bool SaveAs();
  void DeleteSelected();
  void RenameSelected();
  void ShowError(const QString& message);

  TDesignForm form_;
  QTabWidget* palette_ = nullptr;
  QListWidget* formView_ = nullptr;
  TPropertyList* properties_ = nullptr;
};

}  // namespace gardix::designer
