#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QCache>
#include <QPainter>
#include <QStaticText>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QScopeGuard>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

#include "platform/core/QtCompat.h"
#include "platform/db/DataSource.h"
#include "platform/db/RowWindow.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"

namespace gardix::platform::ui {

namespace {

const QString kIndicator = QStringLiteral("\u25B6");  // a black right-pointing triangle

// The first whole characters of `text` that are already wider than `width`, or the
// whole text. Elided at the right, the prefix shows exactly what the text would.
QString WiderPrefix(const QString& text, const QFontMetrics& metrics, int width) {
  constexpr qsizetype kFirstCut = 32;
  if (text.size() <= kFirstCut) return text;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype cut = kFirstCut; cut < text.size(); cut *= 2) {
    graphemes.setPosition(static_cast<int>(cut));
    if (!graphemes.isAtBoundary() && graphemes.toNextBoundary() < 0) break;
    const QString prefix = text.left(graphemes.position());
    if (metrics.horizontalAdvance(prefix) > width) return prefix;
  }
  return text;
}

struct CellText {
  QString text;
  int width;
  bool operator==(const CellText&) const = default;
};

auto qHash(const CellText& key, decltype(qHash(QString())) seed = 0) { return qHash(key.text, seed) ^ key.width; }

// Text that runs right to left anywhere is left to the style: its order and its
// ellipsis depend on the paragraph's direction, which only the style sets as Qt does.
// So is text holding line breaks or other control characters, which it lays out its own way.
bool OneLeftToRightLine(const QString& text) {
  return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
    switch (c.category()) {
      case QChar::Other_Control:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph:
        return true;
      default:
        break;
    }
    switch (c.direction()) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirRLI:
        return true;
      default:
        return false;
    }
  });
}

QColor TextColour(const QStyleOptionViewItem& cell) {
  QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(cell.state & QStyle::State_Active)) group = QPalette::Inactive;
  return cell.palette.color(group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
}

// The style lays a cell's text out three or four times at every paint, and that was
// most of a repaint. Cells keep their laid-out text instead, for the last screens
// shown, and a stored password is measured only as far as it can show.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.direction != Qt::LeftToRight || !OneLeftToRightLine(cell.text)) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QString text = std::exchange(cell.text, QString());
    cell.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);  // background, selection, focus
    if (text.isEmpty()) return;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(margin, 0, -margin, 0);
    const QStaticText& shown = LaidOut(text, cell, area.width());
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setFont(cell.font);
    painter->setPen(TextColour(cell));
    const QSize size = shown.size().toSize();
    painter->drawStaticText(QStyle::alignedRect(cell.direction, cell.displayAlignment, size, area).topLeft(), shown);
    painter->restore();
  }

 private:
  static constexpr int kCellsKept = 1024;

  const QStaticText& LaidOut(const QString& text, const QStyleOptionViewItem& cell, int width) const {
    if (cell.font != font_) {
      laidOut_.clear();
      font_ = cell.font;
    }
    const CellText key{text, width};
    if (QStaticText* kept = laidOut_.object(key)) return *kept;
    // A long text elided at the right is cut first, so that it is laid out only as far as it can show.
    const Qt::TextElideMode elide = cell.textElideMode;
    const QString whole = elide == Qt::ElideRight ? WiderPrefix(text, cell.fontMetrics, width) : text;
    const bool cut = whole.size() < text.size();
    auto* laid = new QStaticText(whole);
    laid->setTextFormat(Qt::PlainText);
    if (!cut) laid->prepare({}, font_);
    if (elide != Qt::ElideNone && (cut || laid->size().width() > width)) {
      laid->setText(cell.fontMetrics.elidedText(whole, elide, width));
      laid->prepare({}, font_);
    }
    laidOut_.insert(key, laid);
    return *laid;
  }

  mutable QCache<CellText, QStaticText> laidOut_{kCellsKept};
  mutable QFont font_;
};

// Qt measures every title again after each reset and each resize of a column, and the
// grid fits its columns at every resize; a title's size changes only with its text,
// its sort mark, the font and the style.
class TitleHeader : public QHeaderView {
 public:
  explicit TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  QSize sectionSizeFromContents(int logicalIndex) const override {
    const bool marked = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    const QString key = (marked ? QStringLiteral("v") : QStringLiteral("-")) +
                        (model() ? model()->headerData(logicalIndex, orientation()).toString() : QString());
    if (const auto kept = sizes_.constFind(key); kept != sizes_.cend()) return *kept;
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    sizes_.insert(key, size);
    return size;
  }

  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) sizes_.clear();
    QHeaderView::changeEvent(event);
  }

 private:
  mutable QHash<QString, QSize> sizes_;
};

}  // namespace

// ---- DBGridModel ----

DBGridModel::DBGridModel(QObject* parent) : QAbstractTableModel(parent) {}
DBGridModel::~DBGridModel() = default;

void DBGridModel::SetColumns(std::vector<TColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  BindFields();
  endResetModel();
}

// The table's fields may come later than the columns (a table opened afterwards).
void DBGridModel::BindFields() {
  fieldIndexes_.clear();
  for (const TColumn& c : columns_) {
    db::TField* field = table_ && table_->Active() ? table_->FindField(c.fieldName) : nullptr;
    fieldIndexes_.push_back(field ? field->FieldNo() - 1 : -1);
  }
}

int DBGridModel::Sync(db::TTable* table) {
  db::TTable* open = table && table->Active() ? table : nullptr;
  const bool stale = open ? table != table_ || !window_ || version_ != open->ContentVersion()
                          : table != table_ || window_ != nullptr;
  if (stale) {
    // One reset for a new table and its first reading: each reset measures the view again.
    beginResetModel();
    const auto ended = qScopeGuard([this] { endResetModel(); });
    if (table != table_ || !open) {
      table_ = table;
      window_.reset();
      current_ = -1;
    }
    BindFields();
    if (open) {
      if (!window_) window_ = std::make_unique<db::RowWindow>(*open);
      window_->Reset();
      version_ = open->ContentVersion();
    }
  }
  if (!open) return -1;
  const int old = current_;
  current_ = window_->CurrentPosition();
  if (old != current_ && window_->Count() > 0) {
    emit headerDataChanged(Qt::Vertical, std::max(0, std::min(old, current_)), std::max(old, current_));
  }
  return current_;
}

const db::Row* DBGridModel::RowAt(int position) { return window_ ? window_->At(position) : nullptr; }

std::size_t DBGridModel::PagesKept() const { return window_ ? window_->PagesKept() : 0; }

int DBGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !window_ || !table_ ? 0 : window_->Count();
}

int DBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

void DBGridModel::SetRowMark(std::function<QString(const db::Row&)> mark) {
  mark_ = std::move(mark);
  if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVariant DBGridModel::Mark(const db::Row& row, int role) const {
  const QString text = mark_(row);
  if (text.isEmpty()) return {};
  if (role == Qt::ToolTipRole) return text;
  return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
  if (!window_ || !table_ || !index.isValid()) return {};
  if (role == Qt::DecorationRole || role == Qt::ToolTipRole) {
    if (index.column() != 0 || !mark_) return {};
    const db::Row* row = window_->At(index.row());
    return row ? Mark(*row, role) : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  const int field = fieldIndexes_.at(static_cast<std::size_t>(index.column()));
  const db::Row* row = window_->At(index.row());
  if (field < 0 || !row) return {};
  const QVariant& value = row->values.at(static_cast<std::size_t>(field));
  return core::IsNull(value) ? QString() : value.toString();
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The indicator column has a fixed size; Qt would otherwise measure the titles of
  // the first and last hundred rows after every reset only to learn it.
  if (orientation == Qt::Vertical && role == Qt::SizeHintRole) return indicatorSize_;
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section == current_ ? kIndicator : QString();
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  return columns_[static_cast<std::size_t>(section)].title;
}

// ---- TDBGrid ----

TDBGrid::TDBGrid(QWidget* parent, const char* name) : QTableView(parent) {
  setObjectName(QString::fromLatin1(name));
  setHorizontalHeader(new TitleHeader(this));
  setItemDelegate(new CellDelegate(this));
  setModel(&model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(true);
  setShowGrid(true);
  setWordWrap(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (OnTitleClick) HandleException([&] { OnTitleClick(column); });
  });
  QHeaderView* indicator = verticalHeader();
  indicator->setSectionResizeMode(QHeaderView::Fixed);
  indicator->setDefaultSectionSize(fontMetrics().height() + 4);
  indicator->setFixedWidth(fontMetrics().horizontalAdvance(kIndicator) + 8);
  model_.SetIndicatorSize({indicator->minimumWidth(), indicator->defaultSectionSize()});
  indicator->setDefaultAlignment(Qt::AlignCenter);
  indicator->setSectionsClickable(false);
  indicator->setHighlightSections(false);
}

void TDBGrid::SetDataSource(db::TDataSource* source) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &db::TDataSource::DataChange, this, &TDBGrid::Follow);
    connect(source_, &db::TDataSource::StateChange, this, &TDBGrid::Follow);
  }
  Follow();
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
  model_.SetColumns(std::move(columns));
  FitColumns();
  Follow();
}

void TDBGrid::SetColumnTitle(int column, const QString& title) {
  auto& columns = model_.Columns();
  if (column < 0 || column >= static_cast<int>(columns.size())) return;
  columns[static_cast<std::size_t>(column)].title = title;
  emit model_.headerDataChanged(Qt::Horizontal, column, column);
  FitColumns();
}

// Each column at its set width, widened where its title would be cut, then all of
// them fitted to the view. Always all: an earlier fit may have narrowed any of them.
void TDBGrid::FitColumns() {
  const std::vector<int> titles = TitleWidths();
  for (std::size_t i = 0; i < titles.size(); ++i)
    setColumnWidth(static_cast<int>(i), std::max(model_.Columns()[i].width, titles[i]));
  FitColumnsToView(titles);
}

// Narrower than these, the columns would cut their titles.
std::vector<int> TDBGrid::TitleWidths() const {
  std::vector<int> widths(model_.Columns().size());
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = horizontalHeader()->sectionSizeHint(static_cast<int>(i));
  return widths;
}

// A few pixels too wide for the view (a vertical scroll bar came, or longer titles)
// would bring a horizontal scroll bar for nothing: columns give up the room they have
// beyond their titles, the last ones first, when that is enough.
void TDBGrid::FitColumnsToView(const std::vector<int>& titles) {
  const int columns = static_cast<int>(titles.size());
  const auto spareIn = [&](int i) { return std::max(0, columnWidth(i) - titles[static_cast<std::size_t>(i)]); };
  int overflow = -viewport()->width();
  int spare = 0;
  for (int i = 0; i < columns; ++i) {
    overflow += columnWidth(i);
    spare += spareIn(i);
  }
  if (overflow <= 0 || overflow > spare) return;
  for (int i = columns - 1; i >= 0 && overflow > 0; --i) {
    const int take = std::min(overflow, spareIn(i));
    setColumnWidth(i, columnWidth(i) - take);
    overflow -= take;
  }
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

QString TDBGrid::ColumnTitle(int column) const {
  return model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// The table moved, changed, or was opened or closed: show it.
void TDBGrid::Follow() {
  if (following_) return;
  following_ = true;
  const int row = model_.Sync(source_ ? source_->DataSet() : nullptr);
  if (row >= 0) {
    const int column = std::max(currentIndex().column(), 0);
    const QModelIndex at = model_.index(row, column);
    setCurrentIndex(at);
    scrollTo(at);
  } else {
    clearSelection();
  }
  verticalHeader()->viewport()->update();
  following_ = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid() || current.row() == model_.CurrentRow()) return;
  db::TTable* table = ActiveTable();
  const db::Row* row = model_.RowAt(current.row());
  if (!table || !row) return;
  const db::Row target = *row;
  if (!HandleException([&] { table->GotoRow(target); })) Follow();
}

}  // namespace gardix::platform::ui
