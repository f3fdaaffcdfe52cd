#pragma once
// A read-only grid over the visible records of a table, in the table's order and
// filter. It reads rows through a window of its own (RowWindow) and never moves the
// table's current record to show them; clicking or moving in the grid makes that
// record current. The indicator column marks the current record.
#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/DBControls.h"

namespace gardix::platform::db {
class RowWindow;
}  // namespace gardix::platform::db

namespace gardix::platform::ui {

struct TColumn {
  QString fieldName;
  int width = 64;
  QString title;
};

class DBGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DBGridModel(QObject* parent = nullptr);
  ~DBGridModel() override;

  void SetColumns(std::vector<TColumn> columns);
  std::vector<TColumn>& Columns() { return columns_; }
  const std::vector<TColumn>& Columns() const { return columns_; }
  // Shows `table` (none when null or closed), read again if its records may have
  // changed; returns the current row.
  int Sync(db::TTable* table);
  int CurrentRow() const { return current_; }
  void SetIndicatorSize(QSize size) { indicatorSize_ = size; }
  const db::Row* RowAt(int position);
  std::size_t PagesKept() const;
  // A mark for some rows: a warning icon before the first column's text, and the text
  // as its tip. Empty text: no mark.
  void SetRowMark(std::function<QString(const db::Row&)> mark);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void BindFields();

  QVariant Mark(const db::Row& row, int role) const;

  QPointer<db::TTable> table_;
  std::function<QString(const db::Row&)> mark_;
  std::unique_ptr<db::RowWindow> window_;
  std::vector<TColumn> columns_;
  std::vector<int> fieldIndexes_;  // per column; -1 when the table has no such field
  QSize indicatorSize_;
  quint64 version_ = 0;
  int current_ = -1;
};

class TDBGrid : public QTableView, public DataLink {
  Q_OBJECT
 public:
  TDBGrid(QWidget* parent, const char* name);
  void SetDataSource(db::TDataSource* source);
  // Columns in order; the titles can change later through SetColumnTitle. A column
  // is never narrower than its title, so no title is cut.
  void SetColumns(std::vector<TColumn> columns);
  void SetColumnTitle(int column, const QString& title);
  QString ColumnTitle(int column) const;
  DBGridModel& Model() { return model_; }
  void SetRowMark(std::function<QString(const db::Row&)> mark) { model_.SetRowMark(std::move(mark)); }
  // A click on a column's title (the column's number).
  std::function<void(int column)> OnTitleClick;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Follow();
  void FitColumns();
  std::vector<int> TitleWidths() const;
  void FitColumnsToView(const std::vector<int>& titles);
  DBGridModel model_;
  bool following_ = false;
};

}  // namespace gardix::platform::ui
