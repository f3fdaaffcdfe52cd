/*
 * Shows the selected component as a two-column table and sends edits back through the property
 * editors. ShowComponent rebuilds everything: it cuts the old widgets' signals, empties the table,
 * fetches new editors and adds a row for the name and one per editor. The widgets' handlers hold
 * references into editors_, so DetachCells has to run before that vector is cleared. An edit
 * passes through Apply, which reports a failure, rereads the values and emits Changed.
 */
#include "designer/propertylist.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <exception>

#include "designer/designform.h"
#include "platform/design/Registry.h"
#include "platform/ui/Dialogs.h"

namespace gardix::designer {

namespace {

using platform::design::paDialog;
using platform::design::paReadOnly;
using platform::design::paValueList;
using platform::design::TPropertyEditor;

QString ValueName(const QString& property) { return QStringLiteral("value_") + property; }

// Either cast yields null for a null widget, so a property without a live widget is skipped. A
// combo box whose list lacks the value ends up with no selection, because findText returns -1.
void ShowValue(QWidget* widget, const QString& value) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Rewriting equal text would still move the cursor and drop the undo history.
    if (edit->text() != value) edit->setText(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->setCurrentIndex(combo->findText(value));
  }
}

}  // namespace

TPropertyList::TPropertyList(TDesignForm& form, QWidget* parent) : QTableWidget(0, 2, parent), form_(form) {
  setObjectName(QStringLiteral("PropertyList"));
  setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// The cells are destroyed by the base class, after editors_ and the other members are gone, so
// their handlers must be cut here.
TPropertyList::~TPropertyList() { DetachCells(); }

void TPropertyList::DetachCells() {
  for (int row = 0; row < rowCount(); ++row) {
    QWidget* cell = cellWidget(row, 1);
    if (cell == nullptr) continue;
    cell->disconnect(this);
    // In a row with a browse button the cell is only a container; the connected widgets are its
    // children.
    for (QObject* child : cell->findChildren<QObject*>()) child->disconnect(this);
  }
}

void TPropertyList::ShowComponent(gardix::TComponent* component) {
  DetachCells();
  clearContents();
  setRowCount(0);
  valueWidgets_.clear();
  editors_.clear();
  component_ = component;
  if (component == nullptr) return;
  editors_ = platform::design::GetComponentProperties(component);
  // Row 0 is the name, so editor i sits in row i + 1: three editors make four rows.
  setRowCount(static_cast<int>(editors_.size()) + 1);
  AddNameRow();
  for (std::size_t i = 0; i < editors_.size(); ++i) AddEditorRow(static_cast<int>(i) + 1, *editors_[i]);
  RefreshValues();
}

void TPropertyList::AddNameRow() {
  setItem(0, 0, new QTableWidgetItem(QStringLiteral("Name")));
  auto* edit = new QLineEdit;
  edit->setObjectName(ValueName(QStringLiteral("Name")));
  edit->setFrame(false);
  valueWidgets_.insert(QStringLiteral("Name"), edit);
  connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
    // editingFinished also comes when focus leaves an unchanged field. The comparison uses the
    // untrimmed text, so typing "Gardix1 " over "Gardix1" still reaches Apply, whose refresh
    // removes the blank.
    if (component_ && edit->text() != component_->Name()) {
      Apply([this, edit] { form_.Rename(component_, edit->text().trimmed()); });
    }
  });
  setCellWidget(0, 1, edit);
}

void TPropertyList::AddEditorRow(int row, TPropertyEditor& editor) {
  setItem(row, 0, new QTableWidgetItem(editor.GetName()));
  QWidget* value = ValueWidget(editor);
  valueWidgets_.insert(editor.GetName(), value);
  if (!(editor.GetAttributes() & paDialog)) return setCellWidget(row, 1, value);
  auto* cell = new QWidget;
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(value, 1);
  auto* browse = new QToolButton;
  browse->setObjectName(QStringLiteral("edit_") + editor.GetName());
  browse->setText(QStringLiteral("..."));
  // The captured reference stays good until editors_ is cleared, since the vector holds pointers
  // to the editors.
  connect(browse, &QToolButton::clicked, this, [this, &editor] { Apply([&editor] { editor.Edit(); }); });
  layout->addWidget(browse);
  setCellWidget(row, 1, cell);
}

QWidget* TPropertyList::ValueWidget(TPropertyEditor& editor) {
  const auto attributes = editor.GetAttributes();
  if (attributes & paValueList) {
    auto* combo = new QComboBox;
    combo->setObjectName(ValueName(editor.GetName()));
    combo->addItems(editor.GetValues());
    // textActivated is sent only for a user's choice, so ShowValue setting the index does not
    // start another change.
    connect(combo, &QComboBox::textActivated, this, [this, &editor](const QString& text) {
      if (text != editor.GetValue()) Apply([&editor, text] { editor.SetValue(text); });
    });
    return combo;
  }
  auto* edit = new QLineEdit;
  edit->setObjectName(ValueName(editor.GetName()));
  edit->setFrame(false);
  edit->setReadOnly((attributes & paReadOnly) != 0);
  if (dynamic_cast<platform::design::TSecretSourceProperty*>(&editor) != nullptr) {
    edit->setPlaceholderText(QStringLiteral("env:NAME or file:PATH (never the password)"));
  } else if (dynamic_cast<platform::design::TEventProperty*>(&editor) != nullptr) {
    edit->setPlaceholderText(QStringLiteral("the host's handler"));
  }
  if (!(attributes & paReadOnly)) {
    connect(edit, &QLineEdit::editingFinished, this, [this, &editor, edit] {
      if (edit->text() != editor.GetValue()) Apply([&editor, edit] { editor.SetValue(edit->text()); });
    });
  }
  return edit;
}

void TPropertyList::Apply(const std::function<void()>& change) {
  if (applying_) return;  // an error box takes the focus: no second round from that
  applying_ = true;
  try {
    change();
  } catch (const std::exception& e) {
    platform::ui::MessageDlg(QString::fromUtf8(e.what()), platform::ui::mtError, {platform::ui::mbOK}, 0);
  }
  applying_ = false;
  // After a failure this replaces the rejected text with the value the editor still reports.
  RefreshValues();
  emit Changed();
}

// Sends the signal that Enter or a focus change would send, so the edit takes the usual path
// through Apply. Combo boxes apply a choice at once and need nothing here.
void TPropertyList::CommitPending() {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (edit != nullptr && isAncestorOf(edit) && !edit->isReadOnly()) emit edit->editingFinished();
}

void TPropertyList::RefreshValues() {
  // The pointer turns null when the component is destroyed; the editors are then not asked for
  // values.
  if (!component_) return;
  ShowValue(valueWidgets_.value(QStringLiteral("Name")), component_->Name());
  for (const auto& editor : editors_) ShowValue(valueWidgets_.value(editor->GetName()), editor->GetValue());
}

}  // namespace gardix::designer
