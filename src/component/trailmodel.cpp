/*
 * Serves trail rows to a view in one of two ways, which Show picks from the query. Unfiltered, the
 * row count comes from the range of ids, and RowAt reads pages into a small cache when a row is
 * asked for. Filtered, fetchMore appends pages to one growing list. The newest id is taken once in
 * Show, so later entries appear only after another call.
 */
#include "component/trailmodel.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <limits>

#include "component/gardixres.h"
#include "platform/db/Table.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using platform::ui::LoadStr;

namespace {

enum Column { kTime, kEvent, kUser, kBy, kWorkstation, kDetail, kColumns };

// Stops the build when an event is added without moving the last message along; it compares only
// the final pair.
static_assert(EventMessage(accounts::kEventCount - 1) == SLastDirectoryEvent, "one text per event");

}  // namespace

void TrailModel::Show(platform::db::TTable* table, const accounts::TrailQuery& query) {
  beginResetModel();
  table_ = table;
  query_ = query;
  // Any one criterion is enough: matching ids may have gaps, so a row number no longer gives an
  // id.
  filtered_ = !query.subject.isEmpty() || !query.user.isEmpty() || query.event || query.sinceMs;
  pages_.clear();
  rows_.clear();
  newest_ = 0;
  count_ = 0;
  more_ = false;
  try {
    if (table_ && !filtered_) {
      if (const auto ids = accounts::TrailIds(*table_)) {
        newest_ = ids->second;
        // Ids 101 to 350 make 350 - 101 + 1 = 250 rows. The cap is there because Qt counts rows in
        // an int.
        count_ = static_cast<int>(std::min<qint64>(ids->second - ids->first + 1, std::numeric_limits<int>::max()));
      }
    } else if (table_) {
      rows_ = accounts::ReadTrailPage(*table_, query_, std::nullopt, kPageRows);
      // A full page may have a successor. If exactly 64 rows match, one further read comes back
      // empty and ends the fetching.
      more_ = static_cast<int>(rows_.size()) == kPageRows;
    }
  } catch (...) {
    // The reset has to be closed on failure too, or attached views would stay in the middle of it.
    endResetModel();
    throw;
  }
  endResetModel();
}

int TrailModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return filtered_ ? static_cast<int>(rows_.size()) : count_;
}

int TrailModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

bool TrailModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && filtered_ && more_; }

void TrailModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  std::vector<accounts::TrailRow> next;
  try {
    // more_ is set only after a full page, so rows_ has a last element here; its id is where the
    // next page continues.
    next = accounts::ReadTrailPage(*table_, query_, rows_.back().id, kPageRows);
  } catch (const std::exception&) {
    more_ = false;  // the view asks while scrolling: an error there would repeat at every step
    return;
  }
  more_ = static_cast<int>(next.size()) == kPageRows;
  if (next.empty()) return;
  // Views must be told before the rows go in, and the last index is inclusive: 10 rows added to 64
  // are announced as 64 to 73.
  beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows_.size() + next.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
  endInsertRows();
}

// Unfiltered, the pointer leads into a cached page that a later call may drop, so use it before
// asking for another row.
const accounts::TrailRow* TrailModel::RowAt(int row) const {
  if (filtered_) return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)] : nullptr;
  if (row < 0 || row >= count_ || !table_) return nullptr;
  const int page = row / kPageRows;
  auto it = pages_.find(page);
  if (it == pages_.end()) {
    if (pages_.size() >= kKeptPages) {
      // Keep the pages nearest to the one read.
      auto farthest = std::max_element(pages_.begin(), pages_.end(), [page](const auto& a, const auto& b) {
        return std::abs(a.first - page) < std::abs(b.first - page);
      });
      pages_.erase(farthest);
    }
    std::vector<accounts::TrailRow> rows;
    try {
      // The bound is one above the page's first id. With newest id 1000, page 2 starts at row 128,
      // id 872, and the bound is 1000 - 128 + 1 = 873.
      rows = accounts::ReadTrailPage(*table_, {}, newest_ - qint64{page} * kPageRows + 1, kPageRows);
    } catch (const std::exception&) {
    }
    // A page that could not be read is kept as empty, so repainting does not repeat the failing
    // read while it stays cached.
    it = pages_.emplace(page, std::move(rows)).first;
  }
  const std::size_t at = static_cast<std::size_t>(row % kPageRows);
  return at < it->second.size() ? &it->second[at] : nullptr;
}

QString TrailModel::Text(const accounts::TrailRow& r, int column) const {
  switch (column) {
    case kTime:
      return QLocale().toString(QDateTime::fromMSecsSinceEpoch(r.atMs).toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case kEvent: {
      const std::optional<accounts::Event> e = accounts::EventOf(r.event);
      // An event name with no known counterpart is shown as stored.
      return e ? LoadStr(EventMessage(static_cast<int>(*e))) : r.event;
    }
    case kUser: return r.subject;
    case kBy: return r.actor;
    // Station PC7 with user ana reads "PC7 (ana)". Both values go into one arg call, so a percent
    // sign in the first is not taken for a placeholder.
    case kWorkstation: return r.osUser.isEmpty() ? r.station : QStringLiteral("%1 (%2)").arg(r.station, r.osUser);
    case kDetail: return r.detail;
    default: return {};
  }
}

QVariant TrailModel::data(const QModelIndex& index, int role) const {
  // The tooltip repeats the cell's text, which helps when a column is too narrow for it.
  if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()) return {};
  const accounts::TrailRow* r = RowAt(index.row());
  return r ? QVariant(Text(*r, index.column())) : QVariant();
}

QVariant TrailModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  static constexpr int kTitles[kColumns] = {SLogTime, SLogEvent, SColumnUserName, SLogBy, SLogWorkstation, SLogDetail};
  return section >= 0 && section < kColumns ? LoadStr(kTitles[section]) : QVariant();
}

}  // namespace gardix
