/*
 * Maps a position to a page number and an index inside that page, and reads missing pages from the
 * table. At goes through Load, which reuses a kept page or calls Read; Read consults the
 * neighbouring pages through Find without touching their order. The count is taken only in Reset,
 * so until the first Reset no position yields a record.
 */
#include "platform/db/RowWindow.h"

#include <algorithm>

#include "platform/db/Table.h"

namespace gardix::platform::db {

void RowWindow::Reset() {
  pages_.clear();
  count_ = table_.Active() ? table_.RecordCount() : 0;
}

std::list<RowWindow::Page>::iterator RowWindow::Kept(int number) {
  return std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.number == number; });
}

// Looking does not count as use: only Load changes the order of the list.
RowWindow::Page* RowWindow::Find(int number) {
  const auto it = Kept(number);
  return it == pages_.end() ? nullptr : &*it;
}

std::vector<Row> RowWindow::Read(int number) {
  const int first = number * kPageRows;
  const int size = std::min(kPageRows, count_ - first);
  if (const Page* before = Find(number - 1); before && !before->rows.empty())
    return table_.ReadAfter(before->rows.back(), size);
  if (const Page* after = Find(number + 1); after && !after->rows.empty()) {
    std::vector<Row> rows = table_.ReadBefore(after->rows.front(), size);
    std::reverse(rows.begin(), rows.end());
    return rows;
  }
  // With 100 records, page 3 starts at 96 and holds 4, with 0 after it, so it is read backwards
  // from the end and reversed into table order. Page 0 has 68 after it and is read forwards.
  const int fromEnd = count_ - (first + size);
  if (fromEnd < first) {
    std::vector<Row> rows = table_.ReadAt(fromEnd, true, size);
    std::reverse(rows.begin(), rows.end());
    return rows;
  }
  return table_.ReadAt(first, false, size);
}

// The page read last moves to the front: the one dropped is the least recently used.
RowWindow::Page& RowWindow::Load(int number) {
  if (const auto it = Kept(number); it != pages_.end()) {
    pages_.splice(pages_.begin(), pages_, it);
    return pages_.front();
  }
  Page page{number, Read(number)};
  pages_.push_front(std::move(page));
  if (pages_.size() > kMaxPages) pages_.pop_back();
  return pages_.front();
}

// The returned pointer lasts until Reset or until its page is dropped as the least recently used.
const Row* RowWindow::At(int position) {
  if (position < 0 || position >= count_) return nullptr;
  const Page& page = Load(position / kPageRows);
  const std::size_t i = static_cast<std::size_t>(position % kPageRows);
  return i < page.rows.size() ? &page.rows[i] : nullptr;
}

int RowWindow::CurrentPosition() {
  const Row* current = table_.CurrentRow();
  if (!current) return -1;
  for (const Page& page : pages_) {
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
      if (page.rows[i].rowid == current->rowid) return page.number * kPageRows + static_cast<int>(i);
    }
  }
  if (table_.Bof()) return 0;
  if (table_.Eof()) return count_ - 1;
  // The table may have grown since Reset, so the position is held within the count known here.
  return std::min(table_.CountBefore(*current), count_ - 1);
}

}  // namespace gardix::platform::db
