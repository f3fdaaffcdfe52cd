#pragma once
// An open table as the cursor sees it, whichever store holds it: the descriptor, the
// SQL spelling of the store, and reads and writes run the way that store keeps them
// consistent with other programs.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/db/TableDesc.h"
#include "platform/db/store/Query.h"

namespace gardix::platform::db::store {

// How a store spells what the cursor's SQL needs: each store's tables give their own.
class Dialect {
 public:
  virtual ~Dialect() = default;
  virtual QString Table() const = 0;  // the records table
  virtual QString Rowid() const = 0;  // the column that orders records of equal keys
  // What makes a read use the order's index (the index at `position`, -1: none).
  virtual QString IndexedBy(int position) const = 0;
  // The operand (a column or "?") as a case-insensitive index compares it.
  virtual QString CaseInsensitive(const QString& operand) const = 0;
  // "<column> is the same value as ?", nulls included.
  virtual QString Same(const QString& column) const = 0;
  virtual QString InsertSuffix() const = 0;  // what makes an insert return its row id
  // What makes no value sort before every value, in either direction.
  virtual QString NoValueFirst(bool descending) const = 0;
  // A further table kept beside the records under `suffix`, quoted (docs/formats.md,
  // "9. Tables beside the records"): the layers above keep their own state there.
  virtual QString Beside(const QString& suffix) const = 0;
};

class TableHandle {
 public:
  virtual ~TableHandle() = default;
  virtual const CRTblDesc& Desc() const = 0;
  // The table file, or the server table as "<URI> <table>", for messages.
  virtual QString Path() const = 0;
  virtual bool ReadOnly() const = 0;
  virtual const Dialect& Spelling() const = 0;
  // A read; one that fails because another program rebuilt the table says so.
  virtual void Read(const std::function<void(sql::Link&)>& fn) = 0;
  // Writes in one transaction, committed when `fn` returns; RECCHANGED when the
  // table is no longer the one that was opened.
  virtual void Write(const std::function<void(sql::Link&)>& fn) = 0;
  // A read whose statements all see the same records.
  virtual void ReadSnapshot(const std::function<void(sql::Link&)>& fn) { Read(fn); }
  // Inside a read: the number of records when the store keeps it (cheaply), else none.
  virtual std::optional<qint64> KeptCount(sql::Link& /*conn*/) { return std::nullopt; }
  // Inside a read or write: whether the table beside the records under `suffix` exists.
  virtual bool HasBeside(sql::Link& conn, const QString& suffix) = 0;
  // Inside a read or write: the store's own clock in milliseconds since 1970 UTC, where
  // every program shares one (a server); none where each program has its own (a file).
  virtual std::optional<qint64> ClockMs(sql::Link& /*conn*/) { return std::nullopt; }
  // Inside a write: holds, until it commits, the lock that orders the writes of every
  // program to the table beside the records under `suffix`. A store whose writes take
  // the whole table in turn already holds it.
  virtual void SerializeBeside(sql::Link& /*conn*/, const QString& /*suffix*/) {}
};

// Raises RECCHANGED: the table at `path` is no longer the one that was opened.
[[noreturn]] void FailReplaced(const QString& path);

}  // namespace gardix::platform::db::store
