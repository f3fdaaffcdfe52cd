#pragma once
// Random access by position to the visible records of a table, for a grid, without
// moving the table's current record. A few pages are kept (least recently used
// dropped), so memory does not grow with the table. A page next to a kept one is
// read by key from it; any other page by its offset from the nearer end, which
// walks the index up to there; the last page therefore costs one page.
#include <QtGlobal>
#include <list>
#include <optional>
#include <vector>

#include "platform/db/Row.h"

namespace gardix::platform::db {

class TTable;

class RowWindow {
 public:
  // Half the cursor's page: a grid's first screen needs only its first page.
  static constexpr int kPageRows = db::kPageRows / 2;
  static constexpr std::size_t kMaxPages = 16;

  explicit RowWindow(TTable& table) : table_(table) {}

  // Reads the count again and drops every page: the records may have changed.
  void Reset();
  int Count() const { return count_; }
  // The record at `position` (0 to Count() - 1), or null past the end.
  const Row* At(int position);
  // Where the table's current record is (-1 when there is none).
  int CurrentPosition();
  std::size_t PagesKept() const { return pages_.size(); }

 private:
  struct Page {
    int number = 0;
    std::vector<Row> rows;
  };
  std::list<Page>::iterator Kept(int number);
  Page* Find(int number);
  Page& Load(int number);
  std::vector<Row> Read(int number);

  TTable& table_;
  int count_ = 0;
  std::list<Page> pages_;  // most recently used first
};

}  // namespace gardix::platform::db
