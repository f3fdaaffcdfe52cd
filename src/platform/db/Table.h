#pragma once
// A table object: a cursor over one table in the order of an index, with a filter.
// Records are fetched on demand in pages; nothing loads the whole table.
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "gardix/Component.h"
#include "platform/db/Errors.h"
#include "platform/db/Row.h"
#include "platform/db/TableDesc.h"

namespace gardix::platform::db {

namespace store {
class Beside;
struct RecordWrite;
}

class TDataSource;
class TDatabase;
class TTable;
class TableCursor;  // engine side, private

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TTableType { ttDefault, ttParadox };
enum class TFieldType { ftUnknown, ftString, ftInteger, ftAutoInc };

class TField {
 public:
  QString FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }  // characters for strings, 0 for integers
  int FieldNo() const { return fieldNo_; }

  bool IsNull() const;
  QString AsString() const;
  int AsInteger() const;
  QVariant Value() const;
  // Only in edit or insert state (EDatabaseError otherwise). A text longer than the
  // field is cut at its width. The autoincrement field is read-only.
  void SetAsString(const QString& value);
  void SetAsInteger(int value);
  void Clear();

 private:
  friend class TTable;
  TField(TTable* table, QString name, TFieldType type, int size, int fieldNo);
  TTable* table_;
  QString name_;
  TFieldType type_;
  int size_;
  int fieldNo_;
};

class TTable : public gardix::TComponent {
  Q_OBJECT
 public:
  explicit TTable(QObject* owner = nullptr);
  ~TTable() override;

  // Where the table lives: a registered TDatabase's name, an alias, or a directory path;
  // the held database's name while it holds one. Setting it (only while closed) lets go
  // of a held database: the table looks its database up by name again.
  QString DatabaseName() const;
  void SetDatabaseName(const QString& name);
  // The database the table opens through, held rather than looked up by name (as
  // QSqlTableModel holds its QSqlDatabase), and connected when the table opens; null
  // while it goes by DatabaseName. Only while closed.
  TDatabase* Database() const;
  void SetDatabase(TDatabase* database);
  QString TableName() const { return tableName_; }
  void SetTableName(const QString& name);  // only while closed; bare name, ".DB" optional
  TTableType TableType() const { return tableType_; }
  void SetTableType(TTableType type) { tableType_ = type; }

  // ";"-separated field names of an index of the table; "" is the primary index.
  // Switching keeps the current record. An order no index serves raises
  // EDBEngineError (DBIERR_NOSUCHINDEX) and keeps the old one.
  QString IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const QString& names);

  // Comparisons `[Field] op value` (op: = <> < > <= >=; value: 'text' or a number)
  // joined by AND / OR, with parentheses. Parsed and bound, never pasted into SQL.
  // A bad expression raises EDatabaseError when it is set (if active) or applied.
  QString Filter() const { return filter_; }
  void SetFilter(const QString& filter);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);

  bool Active() const;
  void SetActive(bool active);
  void Open();
  void Close();
  TDataSetState State() const { return state_; }
  // In edit or insert state: a record is being edited.
  bool Editing() const { return state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert; }

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;
  // Visible (filtered) records.
  int RecordCount();

  // Exact search on the current order's key fields (values in key order, a prefix
  // of the key is allowed); true moves to the first match in order.
  bool FindKey(const QList<QVariant>& keyValues);

  // Edit on an empty table starts an insert; Delete in insert state cancels it;
  // moving, Refresh and changing the order or filter first post a changed record.
  void Insert();
  void Edit();
  // Writes the record. A key violation or a record another program changed since
  // it was read raises EDBEngineError and leaves the state and values as they were.
  void Post();
  void Cancel();
  void Delete();
  // Re-reads the current record and the records around it.
  void Refresh();
  // Controls put their pending text into the fields (edit or insert state only).
  void UpdateRecord();
  // A field was set since Edit or Insert.
  bool Modified() const { return edit_.modified; }

  // For grids: visible records read apart from the current one, which stays where
  // it is. ReadBefore gives the nearest record first; ReadAt counts from the first
  // record, or from the last one backwards (walking the index up to `offset`).
  std::vector<Row> ReadAfter(const Row& row, int limit);
  std::vector<Row> ReadBefore(const Row& row, int limit);
  std::vector<Row> ReadAt(int offset, bool fromEnd, int limit);
  // Visible records before `row` in the order (a count over an index range).
  int CountBefore(const Row& row);
  // The current record as read (null when there is none).
  const Row* CurrentRow() const;
  // Makes `row` current (the next one in the order if it is gone); a move like Next.
  void GotoRow(const Row& row);
  // Changes whenever the visible records may have changed: open, close, order,
  // filter, post, delete, refresh. A move alone leaves it.
  quint64 ContentVersion() const { return contentVersion_; }
  // Counts the records this object has inserted, changed (a post of an edit that set
  // a field) or deleted: a caller that compares two readings knows whether it wrote
  // anything in between.
  quint64 StoredCount() const { return storedCount_; }

  int FieldCount() const;
  TField& Fields(int index);
  TField& FieldByName(const QString& name);  // EDatabaseError when unknown
  TField* FindField(const QString& name);

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // The descriptor the table file holds (fields, indexes, language driver).
  // The tables kept beside the records, in the same store (store::Beside); the
  // table must be open. Its records, order and position are not touched.
  void ReadBeside(const std::function<void(store::Beside&)>& fn);
  void WriteBeside(const std::function<void(store::Beside&)>& fn);
  // Called inside the transaction of every post and delete, after the record's write
  // (see store::RecordWrite); kept across Close and Open. Empty: none.
  void SetWriteHook(std::function<void(store::Beside&, const store::RecordWrite&)> hook);

  const CRTblDesc& Descriptor() const;
  // Full path of the table file while open.
  QString FilePath() const;

  // Used by TDataSource / TDatabase.
  void AttachDataSource(TDataSource* source);
  void DetachDataSource(TDataSource* source);

 private:
  friend class TField;
  QVariant FieldValue(int fieldIndex) const;
  void SetFieldValue(int fieldIndex, const QVariant& value);
  void NotifyDataChange();
  void NotifyStateChange();
  void NotifyUpdateData();
  void SetState(TDataSetState state);
  void CheckActive() const;
  // Posts or cancels an edit, then takes the cursor one step.
  void Move(void (TableCursor::*step)());
  // Leaves edit or insert state: posts a changed record, cancels an untouched one.
  void CheckBrowseMode();
  // Forgets the record being edited and returns to browse state.
  void EndEdit();
  void AssertEditState() const;
  void BuildFields();
  // The connected database to open through: the held one, else the session's for DatabaseName.
  TDatabase* ConnectDatabase();

  std::function<void(store::Beside&, const store::RecordWrite&)> writeHook_;
  QString databaseName_;
  QPointer<TDatabase> heldDatabase_;
  bool holdsDatabase_ = false;  // a held database that has gone is not looked up by name
  QString tableName_;
  TTableType tableType_ = TTableType::ttDefault;
  QString indexFieldNames_;
  QString filter_;
  bool filtered_ = false;
  TDataSetState state_ = TDataSetState::dsInactive;
  TDataSetState stateAtDisable_ = TDataSetState::dsInactive;
  int disableCount_ = 0;
  std::vector<std::unique_ptr<TField>> fields_;
  std::unique_ptr<TableCursor> cursor_;
  CRTblDesc descriptor_;
  TDatabase* database_ = nullptr;
  // The record being edited or inserted: it lives exactly as long as the edit or
  // insert state, and leaves with it as a whole (EndEdit).
  struct EditBuffer {
    std::vector<QVariant> values;  // one per field
    Row original;                  // in edit state, the record as it was read
    bool modified = false;         // a field was set
  };
  EditBuffer edit_;
  quint64 contentVersion_ = 0;
  quint64 storedCount_ = 0;
  QList<TDataSource*> dataSources_;
};

}  // namespace gardix::platform::db
