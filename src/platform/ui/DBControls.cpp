/*
 * Binds a row of move buttons and a text edit to a data source, whose signals make them show the
 * table's present state. Clicks and typing go the other way, into the table, with HandleException
 * around the calls. The edit keeps typed text apart from the field until UpdateRecord writes it,
 * and modified_ tells ShowField when that text must not be overwritten.
 */
#include "platform/ui/DBControls.h"

#include <QIcon>
#include <QStyle>
#include <QToolButton>
#include <QVariant>
#include <algorithm>

#include "platform/db/DataSource.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"

namespace gardix::platform::ui {

using db::TDataSetState;

// Looked up afresh at each use, because the source may be destroyed (the QPointer is then null),
// have no table, or have one that is closed.
db::TTable* DataLink::ActiveTable() const {
  db::TTable* table = source_ ? source_->DataSet() : nullptr;
  return table && table->Active() ? table : nullptr;
}

// ---- TDBNavigator ----

namespace {

// A standard icon reads its image files each time it is made, and again to paint:
// the style keeps the ones made, so every navigator after the first shares them.
QIcon StyleIcon(QStyle* style, QStyle::StandardPixmap which) {
  const QByteArray name = "gardixStandardIcon" + QByteArray::number(static_cast<int>(which));
  // The property is invalid until the first icon of this kind is stored.
  if (const QVariant kept = style->property(name.constData()); kept.isValid()) return kept.value<QIcon>();
  const QIcon icon = style->standardIcon(which);
  style->setProperty(name.constData(), QVariant::fromValue(icon));
  return icon;
}

QToolButton* NavButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, int left, int width,
                       int height) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromLatin1(name));
  button->setIcon(StyleIcon(parent->style(), icon));
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(left, 0, width, height);
  return button;
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent, const char* name, int left, int top, int width, int height)
    : QWidget(parent) {
  setObjectName(QString::fromLatin1(name));
  setGeometry(left, top, width, height);
  const int w = width / 4;
  first_ = NavButton(this, "First", QStyle::SP_MediaSkipBackward, 0, w, height);
  prior_ = NavButton(this, "Prior", QStyle::SP_MediaSeekBackward, w, w, height);
  next_ = NavButton(this, "Next", QStyle::SP_MediaSeekForward, 2 * w, w, height);
  // Takes what the division leaves over: a width of 102 gives three buttons of 25 and a last one
  // of 27.
  last_ = NavButton(this, "Last", QStyle::SP_MediaSkipForward, 3 * w, width - 3 * w, height);
  // Makes a click handler for one table method. The table is looked up at the click, not when
  // connected, so a later change of source needs no new connections here.
  const auto move = [this](void (db::TTable::*step)()) {
    return [this, step] {
      if (db::TTable* table = ActiveTable()) HandleException([&] { (table->*step)(); });
    };
  };
  connect(first_, &QToolButton::clicked, this, move(&db::TTable::First));
  connect(prior_, &QToolButton::clicked, this, move(&db::TTable::Prior));
  connect(next_, &QToolButton::clicked, this, move(&db::TTable::Next));
  connect(last_, &QToolButton::clicked, this, move(&db::TTable::Last));
  Update();
}

void TDBNavigator::SetDataSource(db::TDataSource* source) {
  // Without this the old source would go on driving the control after the change.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &db::TDataSource::DataChange, this, &TDBNavigator::Update);
    connect(source_, &db::TDataSource::StateChange, this, &TDBNavigator::Update);
  }
  Update();
}

void TDBNavigator::Update() {
  db::TTable* table = ActiveTable();
  // Without an open table, or with an empty one, all four buttons are disabled, and the null table
  // is not asked for Bof or Eof.
  const bool any = table && !table->IsEmpty();
  first_->setEnabled(any && !table->Bof());
  prior_->setEnabled(any && !table->Bof());
  next_->setEnabled(any && !table->Eof());
  last_->setEnabled(any && !table->Eof());
}

// ---- TDBEdit ----

TDBEdit::TDBEdit(QWidget* parent, const char* name, int left, int top, int width, int height)
    : QLineEdit(parent) {
  setObjectName(QString::fromLatin1(name));
  setGeometry(left, top, width, height);
  connect(this, &QLineEdit::textEdited, this, &TDBEdit::Edited);
}

void TDBEdit::SetDataSource(db::TDataSource* source, const QString& fieldName) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  fieldName_ = fieldName;
  if (source_) {
    connect(source_, &db::TDataSource::DataChange, this, &TDBEdit::ShowField);
    connect(source_, &db::TDataSource::StateChange, this, &TDBEdit::ShowField);
    connect(source_, &db::TDataSource::UpdateData, this, &TDBEdit::UpdateRecord);
  }
  ShowField();
}

db::TField* TDBEdit::Field() const {
  db::TTable* table = ActiveTable();
  return table ? table->FindField(fieldName_) : nullptr;
}

// Text typed and not yet in the field stays while the record is being edited.
void TDBEdit::ShowField() {
  db::TTable* table = ActiveTable();
  const bool editing = table && table->Editing();
  // Once the table is no longer editing, after a cancel for instance, the typed text is given up
  // and the field is shown.
  if (modified_ && editing) return;
  modified_ = false;
  db::TField* field = Field();
  // A field holds whole text: the edit must never cut what is there.
  if (field && field->DataType() == db::TFieldType::ftString) {
    // The limit is set before the text, because setText cuts to the limit in force, which may be
    // that of a shorter field. A size of 0 still leaves room for one character.
    setMaxLength(std::max(field->Size(), 1));
  } else {
    setMaxLength(32767);
  }
  setText(field ? field->AsString() : QString());
  if (isReadOnly() || !isEnabled()) setCursorPosition(0);  // a long value shows from its start
}

void TDBEdit::Edited() {
  db::TTable* table = ActiveTable();
  if (!table || isReadOnly()) return;
  // Kept before Edit, whose change of state can run ShowField while modified_ is still false and
  // put the field's old text back.
  const QString typed = text();
  const bool editing = HandleException([&] {
    // Only a browsing table is switched; one already editing or inserting stays in its state.
    if (table->State() == TDataSetState::dsBrowse) table->Edit();
  });
  // The table could not be put into edit mode, so the edit goes back to what the field holds.
  if (!editing) {
    ShowField();
    return;
  }
  modified_ = true;
  // setText does not emit textEdited, so this does not call Edited again.
  if (text() != typed) setText(typed);  // Edit() showed the record again
}

// Runs when the source asks for the data and when the focus leaves. An exception from the field
// goes on to the caller, so a source that asked for the data can learn of it.
void TDBEdit::UpdateRecord() {
  db::TField* field = Field();
  db::TTable* table = ActiveTable();
  if (!modified_ || !field || !table) return;
  if (!table->Editing()) return;
  const QString typed = text();
  if (OnValidate && !OnValidate(typed)) return;
  // Cleared before the write: ShowField, run by the change, would otherwise return early and leave
  // the edit as typed instead of as the field holds it.
  modified_ = false;  // the field's change shows the same text again
  try {
    field->SetAsString(typed);
  } catch (...) {
    // The text is still not in the field, so it counts as unwritten again and a later UpdateRecord
    // can retry it.
    modified_ = true;
    throw;
  }
}

void TDBEdit::focusOutEvent(QFocusEvent* e) {
  // Nothing above an event handler expects an exception, so it is dealt with here; the base class
  // gets the event either way.
  if (modified_) HandleException([this] { UpdateRecord(); });
  QLineEdit::focusOutEvent(e);
}

}  // namespace gardix::platform::ui
