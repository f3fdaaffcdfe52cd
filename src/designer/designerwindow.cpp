/*
 * Joins the palette, the icon list and the property list around the one form held in form_. A
 * palette button adds a component, the form's change signal rebuilds the icons, and Select brings
 * the icon list and the property list to the same component. The property list's current component
 * is the selection that deleting and redrawing go by. Paths that replace the form or delete a
 * component empty the property list first, since its editors point into that form. The New, Open
 * and Quit commands first pass the question about unsaved changes.
 */
#include "designer/designerwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "designer/propertylist.h"
#include "gardix/FormReader.h"
#include "platform/design/Registry.h"
#include "platform/ui/Dialogs.h"

namespace gardix::designer {

namespace {

namespace ui = platform::ui;
using gardix::TComponent;

const QString kFormFilter = QStringLiteral("Stored forms (*.json)");
constexpr int kComponentRole = Qt::UserRole;

// The downcast is unchecked, so this role may hold only components, stored as QObject pointers the
// way ShowComponents does it. A null item gives null, which Select takes as no selection.
TComponent* ComponentOf(const QListWidgetItem* item) {
  return item ? static_cast<TComponent*>(item->data(kComponentRole).value<QObject*>()) : nullptr;
}

QIcon ComponentIcon(const QWidget& widget) { return widget.style()->standardIcon(QStyle::SP_DriveHDIcon); }

}  // namespace

TDesignerWindow::TDesignerWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("DesignerWindow"));
  palette_ = new QTabWidget;
  palette_->setObjectName(QStringLiteral("Palette"));
  palette_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  formView_ = new QListWidget;
  formView_->setObjectName(QStringLiteral("FormView"));
  formView_->setViewMode(QListView::IconMode);
  formView_->setIconSize(QSize(32, 32));
  formView_->setGridSize(QSize(96, 64));
  // Icon mode alone would let the icons be dragged, but the list is rebuilt whenever the
  // components change, so a dragged place could not last.
  formView_->setMovement(QListView::Static);
  properties_ = new TPropertyList(form_);

  auto* splitter = new QSplitter;
  splitter->addWidget(formView_);
  splitter->addWidget(properties_);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(palette_);
  layout->addWidget(splitter, 1);
  setCentralWidget(central);

  CreateActions();
  // The registry is read once, here, so component packages must have registered their classes
  // before the window is built.
  BuildPalette();
  connect(formView_, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* current) { Select(ComponentOf(current)); });
  connect(&form_, &TDesignForm::ComponentsChanged, this, [this] { ShowComponents(); });
  // An edited value need not change the set of components, so the title's modified mark needs this
  // trigger besides ComponentsChanged.
  connect(properties_, &TPropertyList::Changed, this, [this] { UpdateTitle(); });
  UpdateTitle();
  resize(720, 420);
}

// The name must be one given in CreateActions, such as actSave; an unknown name gives null.
QAction* TDesignerWindow::Action(const char* objectName) const {
  return findChild<QAction*>(QString::fromLatin1(objectName));
}

void TDesignerWindow::CreateActions() {
  const auto add = [this](QMenu* menu, const char* name, const QString& text, QKeySequence key, auto slot) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  add(file, "actNew", QStringLiteral("&New"), QKeySequence::New, [this] {
    if (MayDiscard()) NewForm();
  });
  add(file, "actOpen", QStringLiteral("&Open..."), QKeySequence::Open, [this] { AskOpen(); });
  add(file, "actSave", QStringLiteral("&Save"), QKeySequence::Save, [this] { Save(); });
  add(file, "actSaveAs", QStringLiteral("Save &As..."), QKeySequence::SaveAs, [this] { SaveAs(); });
  file->addSeparator();
  // Goes through closeEvent, so quitting asks about unsaved changes just as closing the window
  // does.
  add(file, "actQuit", QStringLiteral("&Quit"), QKeySequence::Quit, [this] { close(); });
  QMenu* component = menuBar()->addMenu(QStringLiteral("&Component"));
  add(component, "actRename", QStringLiteral("&Rename"), QKeySequence(Qt::Key_F2), [this] { RenameSelected(); });
  add(component, "actDelete", QStringLiteral("&Delete"), QKeySequence::Delete, [this] { DeleteSelected(); });
}

void TDesignerWindow::BuildPalette() {
  for (const QString& page : platform::design::PalettePages()) {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("page_") + page);
    auto* row = new QHBoxLayout(tab);
    for (const platform::design::TComponentClass& componentClass : platform::design::PaletteClasses(page)) {
      auto* button = new QToolButton;
      button->setObjectName(componentClass.ClassName());
      button->setText(componentClass.ClassName());
      button->setToolTip(QStringLiteral("Add a %1 to the form").arg(componentClass.ClassName()));
      button->setIcon(ComponentIcon(*this));
      button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      // The class is captured by value because the loop's reference is gone by the time the button
      // is clicked.
      connect(button, &QToolButton::clicked, this, [this, componentClass] {
        try {
          // Add emits its change signal before it returns, so the new icon already exists when
          // Select looks for it. Exceptions are caught here because Qt does not support one
          // leaving a slot.
          Select(form_.Add(componentClass));
        } catch (const std::exception& e) {
          ShowError(QString::fromUtf8(e.what()));
        }
        UpdateTitle();
      });
      row->addWidget(button);
    }
    row->addStretch(1);
    palette_->addTab(tab, page);
  }
  if (palette_->count() == 0) palette_->addTab(new QLabel(QStringLiteral("No component package loaded")), QString());
}

// The list is made again; the property list stays unless its component went.
void TDesignerWindow::ShowComponents() {
  // Clearing and refilling the list would otherwise emit currentItemChanged and call Select with
  // null, which would empty the property list halfway through.
  const QSignalBlocker blocker(formView_);
  formView_->clear();
  QListWidgetItem* current = nullptr;
  for (TComponent* component : form_.Components()) {
    auto* item = new QListWidgetItem(ComponentIcon(*this), component->Name(), formView_);
    item->setData(kComponentRole, QVariant::fromValue<QObject*>(component));
    item->setToolTip(component->ClassName());
    if (component == properties_->Current()) current = item;
  }
  formView_->setCurrentItem(current);
  if (current == nullptr && properties_->Current() == nullptr) properties_->ShowComponent(nullptr);
  UpdateTitle();
}

void TDesignerWindow::Select(TComponent* component) {
  // Selecting the component already shown leaves its editors as they are instead of building them
  // again.
  if (component != properties_->Current()) properties_->ShowComponent(component);
  // Without the blocker, moving the current row would call Select again through
  // currentItemChanged.
  const QSignalBlocker blocker(formView_);
  for (int i = 0; i < formView_->count(); ++i) {
    if (ComponentOf(formView_->item(i)) == component) return formView_->setCurrentRow(i);
  }
  formView_->setCurrentItem(nullptr);
}

void TDesignerWindow::UpdateTitle() {
  const QString name = form_.FilePath().isEmpty() ? QStringLiteral("untitled") : QFileInfo(form_.FilePath()).fileName();
  // A changed main.json gives "main.json* - Gardix designer", a fresh form "untitled - Gardix
  // designer". Both values go into one arg call, so a %1 or %2 inside a file name is not replaced.
  setWindowTitle(QStringLiteral("%1%2 - Gardix designer").arg(name, form_.Modified() ? QStringLiteral("*") : QString()));
}

void TDesignerWindow::ShowError(const QString& message) { ui::MessageDlg(message, ui::mtError, {ui::mbOK}, 0); }

bool TDesignerWindow::MayDiscard() {
  // Input still pending in the property list is committed first, so that it counts in the Modified
  // test.
  properties_->CommitPending();
  if (!form_.Modified()) return true;
  const QString name = form_.FilePath().isEmpty() ? QStringLiteral("the new form") : form_.FilePath();
  switch (ui::MessageDlg(QStringLiteral("Save the changes to %1?").arg(name), ui::mtConfirmation,
                         {ui::mbYes, ui::mbNo, ui::mbCancel}, 0)) {
    // A save that fails, or whose file dialog is cancelled, returns false, so the caller keeps the
    // form open and its changes are not lost.
    case ui::mrYes: return Save();
    case ui::mrNo: return true;
    default: return false;
  }
}

void TDesignerWindow::NewForm() {
  properties_->ShowComponent(nullptr);
  form_.New();
}

// Replaces the form without asking about unsaved changes; AskOpen does that before it calls here.
bool TDesignerWindow::OpenForm(const QString& path) {
  properties_->ShowComponent(nullptr);  // its editors point into the form being replaced
  try {
    form_.Open(path);
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return false;
  }
  const auto components = form_.Components();
  // The signal from Open has already rebuilt the icons, so the first component's icon can be
  // found. A form without components selects nothing.
  Select(components.isEmpty() ? nullptr : components.constFirst());
  return true;
}

void TDesignerWindow::AskOpen() {
  if (!MayDiscard()) return;
  QFileDialog dialog(this, QStringLiteral("Open Stored Form"), QFileInfo(form_.FilePath()).absolutePath(), kFormFilter);
  dialog.setObjectName(QStringLiteral("FormFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() == QDialog::Accepted) OpenForm(dialog.selectedFiles().value(0));
}

bool TDesignerWindow::SaveForm(const QString& path) {
  try {
    form_.Save(path);
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return false;
  }
  // The form's Save emits no signal, so the new file name and the cleared modified mark are shown
  // from here.
  UpdateTitle();
  return true;
}

bool TDesignerWindow::Save() {
  properties_->CommitPending();
  // A form that was never opened or saved has no path yet and must ask for one.
  return form_.FilePath().isEmpty() ? SaveAs() : SaveForm(form_.FilePath());
}

bool TDesignerWindow::SaveAs() {
  properties_->CommitPending();
  QFileDialog dialog(this, QStringLiteral("Save Stored Form"), form_.FilePath(), kFormFilter);
  dialog.setObjectName(QStringLiteral("FormFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension, such as main, comes back as main.json.
  dialog.setDefaultSuffix(QStringLiteral("json"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  return SaveForm(dialog.selectedFiles().constFirst());
}

void TDesignerWindow::DeleteSelected() {
  // The pointer is taken before the property list is emptied, because Current no longer gives it
  // afterwards. The component is deleted last, when no editor refers to it any more.
  TComponent* component = properties_->Current();
  if (component == nullptr) return;
  properties_->ShowComponent(nullptr);
  form_.Remove(component);
}

void TDesignerWindow::RenameSelected() {
  // The new name is typed in the property list itself: this only moves the focus to its Name
  // editor, and does nothing when there is none.
  if (auto* edit = properties_->findChild<QWidget*>(QStringLiteral("value_Name"))) edit->setFocus();
}

void TDesignerWindow::closeEvent(QCloseEvent* event) {
  if (MayDiscard()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace gardix::designer
