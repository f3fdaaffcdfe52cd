#pragma once
// Data-aware controls: each follows its data source at once (a move, a post, a
// refresh or a delete shows in every control bound to the same table).
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/db/DataSource.h"
#include "platform/db/Table.h"

class QToolButton;

namespace gardix::platform::ui {

// A control bound to one data source; the table may come and go.
class DataLink {
 public:
  DataLink() = default;
  db::TDataSource* Source() const { return source_; }
  // The source's table when it is open, else null.
  db::TTable* ActiveTable() const;

 protected:
  QPointer<db::TDataSource> source_;
};

// First, Prior, Next and Last; each disabled where the table cannot move that way.
class TDBNavigator : public QWidget, public DataLink {
  Q_OBJECT
 public:
  TDBNavigator(QWidget* parent, const char* name, int left, int top, int width, int height);
  void SetDataSource(db::TDataSource* source);

 private:
  void Update();
  QToolButton* first_;
  QToolButton* prior_;
  QToolButton* next_;
  QToolButton* last_;
};

// One field of the current record. Typing puts the table into edit mode; the text
// goes into the field when the table posts or the focus leaves the edit. The edit
// takes no more characters than the field holds.
class TDBEdit : public QLineEdit, public DataLink {
  Q_OBJECT
 public:
  TDBEdit(QWidget* parent, const char* name, int left, int top, int width, int height);
  void SetDataSource(db::TDataSource* source, const QString& fieldName);
  db::TField* Field() const;
  // Puts the typed text into the field (edit mode only).
  void UpdateRecord();
  // Typed text that is not in the field yet.
  bool Modified() const { return modified_; }

  // Asked before the typed text goes into the field: false leaves it typed and
  // unwritten, for the form to refuse where it checks the record (the field would
  // otherwise take it, cut at a NUL).
  std::function<bool(const QString& typed)> OnValidate;

 protected:
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void ShowField();
  void Edited();
  QString fieldName_;
  bool modified_ = false;
};

}  // namespace gardix::platform::ui
