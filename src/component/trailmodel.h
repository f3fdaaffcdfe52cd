#pragma once
// The rows of a users table's audit trail for the Log page, newest first. Only the
// pages on screen are read: unfiltered, a row's place gives its id (ids run without
// gaps), so any row is one read away; filtered, pages follow as the view scrolls.
#include <QAbstractTableModel>
#include <map>
#include <optional>
#include <vector>

#include "accounts/Trail.h"

namespace gardix::platform::db {
class TTable;
}

namespace gardix {

class TrailModel final : public QAbstractTableModel {
 public:
  explicit TrailModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // Shows `table`'s trail under `query` (null: nothing); reads at most a page now.
  void Show(platform::db::TTable* table, const accounts::TrailQuery& query);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  static constexpr int kPageRows = 64;
  static constexpr std::size_t kKeptPages = 16;
  const accounts::TrailRow* RowAt(int row) const;
  QString Text(const accounts::TrailRow& r, int column) const;

  platform::db::TTable* table_ = nullptr;
  accounts::TrailQuery query_;
  bool filtered_ = false;
  // Unfiltered: the newest id and how many rows; pages by row / kPageRows, kept a few.
  qint64 newest_ = 0;
  int count_ = 0;
  mutable std::map<int, std::vector<accounts::TrailRow>> pages_;
  // Filtered: every row read so far, and whether more may follow.
  std::vector<accounts::TrailRow> rows_;
  bool more_ = false;
};

}  // namespace gardix
