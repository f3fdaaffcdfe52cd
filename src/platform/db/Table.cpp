/*
 * Presents one table to its controls as a current record with named fields, an edit buffer and
 * change signals. Open connects a database, builds a cursor through its driver and puts it in
 * cursor_ once the first read has succeeded; having a cursor is what makes the table active. Field
 * reads come from edit_ during an edit or insert and otherwise from the cursor's current row,
 * while field writes stay in edit_ until Post hands them to the cursor. Moves and changes of order
 * or filter first settle a pending edit through CheckBrowseMode.
 */
#include "platform/db/Table.h"

#include <limits>

#include "platform/core/QtCompat.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/store/StoreDriver.h"
#include "platform/db/TableCursor.h"

namespace gardix::platform::db {

namespace {

// At most `width` characters (code points), and nothing from a zero character on.
QString CutText(const QString& text, int width) {
  QString out = text.left(text.indexOf(QChar(0)) >= 0 ? text.indexOf(QChar(0)) : text.size());
  qsizetype units = 0;
  // Counts characters, not UTF-16 units, so a surrogate pair is kept or cut as a whole. With width
  // 2, the letter a, an emoji and the letter b bring units to 1 and then 3, which keeps the a and
  // the whole emoji.
  for (int chars = 0; units < out.size() && chars < width; ++chars) {
    units += (out.at(units).isHighSurrogate() && units + 1 < out.size()) ? 2 : 1;
  }
  out.truncate(units);
  return out;
}

// Gives a 32-bit integer or null. Null and blank text give null, " 42 " gives 42, and "4x" or
// 2147483648, one above the largest qint32, raises EDatabaseError.
QVariant ToInt32(const QVariant& value, const QString& fieldName) {
  if (core::IsNull(value)) return {};
  bool ok = false;
  qlonglong n = 0;
  if (core::MetaTypeId(value) == QMetaType::QString) {
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return {};
    n = text.toLongLong(&ok);
  } else {
    const double d = value.toDouble(&ok);
    // The number must survive the trip to an integer and back: 3.0 passes, while 3.5 comes back as
    // 3 and fails. A double holds every qint32 exactly.
    ok = ok && d == static_cast<double>(static_cast<qlonglong>(d));
    n = static_cast<qlonglong>(d);
  }
  if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
    throw EDatabaseError(
        QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(value.toString(), fieldName));
  return static_cast<int>(n);
}

}  // namespace

// ---- TField ----

TField::TField(TTable* table, QString name, TFieldType type, int size, int fieldNo)
    : table_(table), name_(std::move(name)), type_(type), size_(size), fieldNo_(fieldNo) {}

QVariant TField::Value() const { return table_->FieldValue(fieldNo_ - 1); }

// An empty text counts as null, because a null written to a text field is kept as an empty string.
bool TField::IsNull() const {
  const QVariant v = Value();
  return core::IsNull(v) || (type_ == TFieldType::ftString && v.toString().isEmpty());
}

QString TField::AsString() const {
  const QVariant v = Value();
  if (core::IsNull(v)) return {};
  return type_ == TFieldType::ftString ? v.toString() : QString::number(v.toInt());
}

int TField::AsInteger() const {
  const QVariant v = Value();
  if (core::IsNull(v)) return 0;
  if (type_ != TFieldType::ftString) return v.toInt();
  const QString text = v.toString().trimmed();
  if (text.isEmpty()) return 0;
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok) throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return n;
}

void TField::SetAsString(const QString& value) { table_->SetFieldValue(fieldNo_ - 1, value); }

void TField::SetAsInteger(int value) {
  // Digits written to a text field pass the same width cut as other text: 12345 in a field three
  // characters wide is kept as "123".
  table_->SetFieldValue(fieldNo_ - 1, type_ == TFieldType::ftString ? QVariant(QString::number(value)) : QVariant(value));
}

void TField::Clear() { table_->SetFieldValue(fieldNo_ - 1, QVariant()); }

// ---- TTable: properties and opening ----

TTable::TTable(QObject* owner) : gardix::TComponent(owner) {}

// Close drops an unposted edit and signals the sources while they are still attached. Their back
// pointers are cleared afterwards, so a source that outlives the table does not point to freed
// memory.
TTable::~TTable() {
  try {
    Close();
  } catch (...) {  // a destructor reports nothing
  }
  for (TDataSource* source : dataSources_) source->dataSet_ = nullptr;
}

QString TTable::DatabaseName() const { return heldDatabase_ ? heldDatabase_->DatabaseName() : databaseName_; }

void TTable::SetDatabaseName(const QString& name) {
  if (name == databaseName_ && !holdsDatabase_) return;
  if (Active()) throw EDatabaseError(QStringLiteral("Cannot change DatabaseName of an open table"));
  databaseName_ = name;
  heldDatabase_ = nullptr;
  holdsDatabase_ = false;
}

TDatabase* TTable::Database() const { return heldDatabase_; }

void TTable::SetDatabase(TDatabase* database) {
  // heldDatabase_ is null both when none was set and when the held database has been destroyed;
  // holdsDatabase_ tells these apart. SetDatabase(nullptr) after the held one is gone therefore
  // passes this test and clears the flag.
  if (database == heldDatabase_ && holdsDatabase_ == (database != nullptr)) return;
  if (Active()) throw EDatabaseError(QStringLiteral("Cannot change the database of an open table"));
  heldDatabase_ = database;
  holdsDatabase_ = database != nullptr;
}

TDatabase* TTable::ConnectDatabase() {
  if (!holdsDatabase_) return Session().OpenDatabase(databaseName_);
  if (!heldDatabase_) throw EDatabaseError(QStringLiteral("The database of table %1 no longer exists").arg(tableName_));
  heldDatabase_->SetConnected(true);
  return heldDatabase_;
}

void TTable::SetTableName(const QString& name) {
  if (name == tableName_) return;
  if (Active()) throw EDatabaseError(QStringLiteral("Cannot change TableName of an open table"));
  tableName_ = name;
}

bool TTable::Active() const { return cursor_ != nullptr; }

void TTable::SetActive(bool active) { active ? Open() : Close(); }

void TTable::Open() {
  if (Active()) return;
  if (tableName_.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("Missing TableName property"));
  TDatabase* db = ConnectDatabase();
  try {
    // The cursor stays local until the order, the filter and the first read have succeeded. A
    // failure leaves cursor_ null and the table inactive, and the catch block gives the database
    // back to the session.
    auto cursor = std::make_unique<TableCursor>(db->Driver().Open(tableName_, Session().Passwords()));
    Order order = cursor->ResolveOrder(indexFieldNames_);
    std::optional<FilterSql> filter;
    if (filtered_ && !filter_.trimmed().isEmpty()) filter = ParseFilter(filter_, cursor->Fields());
    cursor->Start(std::move(order), std::move(filter));
    cursor->SetWriteHook(writeHook_);
    cursor_ = std::move(cursor);
  } catch (...) {
    Session().CloseDatabase(db);
    throw;
  }
  // A copy, so Descriptor() still answers after Close.
  descriptor_ = cursor_->Descriptor();
  database_ = db;
  db->AttachDataSet(this);
  BuildFields();
  ++contentVersion_;
  SetState(TDataSetState::dsBrowse);
  NotifyDataChange();
}

void TTable::Close() {
  if (!Active()) return;
  // The cursor goes before the database is released, as it owns an open table of that database. An
  // edit in progress is dropped, not posted.
  cursor_.reset();
  edit_ = {};
  TDatabase* db = database_;
  database_ = nullptr;
  if (db) {
    db->DetachDataSet(this);
    Session().CloseDatabase(db);
  }
  ++contentVersion_;
  SetState(TDataSetState::dsInactive);
  NotifyDataChange();
}

// Fields stay the same objects while the table's fields stay the same, so a
// control that holds one across a reopen keeps a valid field.
void TTable::BuildFields() {
  const auto& defs = cursor_->Fields();
  bool same = defs.size() == fields_.size();
  for (std::size_t i = 0; same && i < defs.size(); ++i) {
    same = fields_[i]->FieldName() == defs[i].name && fields_[i]->Size() == defs[i].width &&
           (fields_[i]->DataType() == TFieldType::ftString) == defs[i].text;
  }
  if (same) return;
  // Destroys the old TField objects: pointers and references from FindField or Fields are invalid
  // after a reopen that gets here.
  fields_.clear();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const store::Field& d = defs[i];
    const TFieldType type = d.text ? TFieldType::ftString : d.autoInc ? TFieldType::ftAutoInc : TFieldType::ftInteger;
    fields_.push_back(std::unique_ptr<TField>(new TField(this, d.name, type, d.width, static_cast<int>(i) + 1)));
  }
}

const CRTblDesc& TTable::Descriptor() const { return descriptor_; }

QString TTable::FilePath() const { return cursor_ ? cursor_->Path() : QString(); }

void TTable::CheckActive() const {
  if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed table"));
}

void TTable::CheckBrowseMode() {
  CheckActive();
  if (!Editing()) return;
  // A Post that fails throws out of here, so the caller's move or change does not happen and the
  // edit stays open. An insert in which no field was set is cancelled, not stored.
  if (edit_.modified) {
    Post();
  } else {
    Cancel();
  }
}

// ---- order and filter ----

void TTable::SetIndexFieldNames(const QString& names) {
  if (Active()) {
    CheckBrowseMode();
    // The names are kept after the cursor has taken the order, so if this line throws,
    // indexFieldNames_ and the cursor still agree. On a closed table the names are stored
    // unchecked and resolved by Open.
    cursor_->SetOrder(cursor_->ResolveOrder(names));
    indexFieldNames_ = names;
    ++contentVersion_;
    NotifyDataChange();
  } else {
    indexFieldNames_ = names;
  }
}

void TTable::SetFilter(const QString& filter) {
  // Unless the table is open and filtered, the text is merely remembered, and its syntax is
  // checked when SetFiltered or Open applies it. A blank text leaves parsed empty, which means no
  // filter.
  if (Active() && filtered_) {
    CheckBrowseMode();
    std::optional<FilterSql> parsed;
    if (!filter.trimmed().isEmpty()) parsed = ParseFilter(filter, cursor_->Fields());
    cursor_->SetFilter(std::move(parsed));
    filter_ = filter;
    ++contentVersion_;
    NotifyDataChange();
  } else {
    filter_ = filter;
  }
}

void TTable::SetFiltered(bool filtered) {
  if (filtered == filtered_) return;
  if (Active()) {
    CheckBrowseMode();
    std::optional<FilterSql> parsed;
    if (filtered && !filter_.trimmed().isEmpty()) parsed = ParseFilter(filter_, cursor_->Fields());
    cursor_->SetFilter(std::move(parsed));
    filtered_ = filtered;
    ++contentVersion_;
    NotifyDataChange();
  } else {
    filtered_ = filtered;
  }
}

// ---- moving ----

void TTable::Move(void (TableCursor::*step)()) {
  CheckBrowseMode();
  ((*cursor_).*step)();
  NotifyDataChange();
}

void TTable::First() { Move(&TableCursor::First); }
void TTable::Next() { Move(&TableCursor::Next); }
void TTable::Prior() { Move(&TableCursor::Prior); }
void TTable::Last() { Move(&TableCursor::Last); }

bool TTable::Eof() const { return !cursor_ || cursor_->Eof(); }
bool TTable::Bof() const { return !cursor_ || cursor_->Bof(); }
// A record being inserted counts as content even when the cursor has no row.
bool TTable::IsEmpty() const { return !cursor_ || (state_ != TDataSetState::dsInsert && !cursor_->Current()); }

int TTable::RecordCount() {
  CheckActive();
  return cursor_->Count();
}

bool TTable::FindKey(const QList<QVariant>& keyValues) {
  CheckBrowseMode();
  // A miss leaves the cursor where it was, so no signal follows, but a pending edit has been
  // settled even then.
  const bool found = cursor_->FindKey(keyValues);
  if (found) NotifyDataChange();
  return found;
}

void TTable::Refresh() {
  CheckBrowseMode();
  cursor_->Refresh();
  ++contentVersion_;
  NotifyDataChange();
}

void TTable::SetWriteHook(std::function<void(store::Beside&, const store::RecordWrite&)> hook) {
  writeHook_ = std::move(hook);
  if (cursor_) cursor_->SetWriteHook(writeHook_);
}

void TTable::ReadBeside(const std::function<void(store::Beside&)>& fn) {
  CheckActive();
  cursor_->ReadBeside(fn);
}

void TTable::WriteBeside(const std::function<void(store::Beside&)>& fn) {
  CheckActive();
  cursor_->WriteBeside(fn);
}

std::vector<Row> TTable::ReadAfter(const Row& row, int limit) {
  // Unlike the moves, the reads for grids do not settle an edit: the current record stays as it
  // is, so editing can go on while a grid fetches rows.
  CheckActive();
  return cursor_->ReadAfter(row, limit);
}

std::vector<Row> TTable::ReadBefore(const Row& row, int limit) {
  CheckActive();
  return cursor_->ReadBefore(row, limit);
}

std::vector<Row> TTable::ReadAt(int offset, bool fromEnd, int limit) {
  CheckActive();
  return cursor_->ReadAt(offset, fromEnd, limit);
}

int TTable::CountBefore(const Row& row) {
  CheckActive();
  return cursor_->CountBefore(row);
}

// Points into the cursor's buffer, so copy the row before a move, post or refresh replaces it.
// During an edit it shows the record as read, not the values in edit_.
const Row* TTable::CurrentRow() const { return cursor_ ? cursor_->Current() : nullptr; }

void TTable::GotoRow(const Row& row) {
  CheckBrowseMode();
  cursor_->Goto(row);
  NotifyDataChange();
}

// ---- editing ----

void TTable::Insert() {
  CheckBrowseMode();
  // Filled before the state changes: FieldValue reads edit_.values as soon as Editing() is true,
  // and a StateChange slot may ask for a field.
  edit_ = {std::vector<QVariant>(fields_.size()), {}, false};
  SetState(TDataSetState::dsInsert);
  AssertEditState();
  NotifyDataChange();
}

void TTable::Edit() {
  CheckActive();
  if (Editing()) return;
  const Row* row = cursor_->Current();
  if (!row) return Insert();
  // Two copies, one to change and one as read. The cursor compares the second with the stored
  // record and refuses the write if they differ.
  edit_ = {row->values, *row, false};
  SetState(TDataSetState::dsEdit);
  AssertEditState();
}

void TTable::Post() {
  CheckActive();
  if (!Editing()) throw EDatabaseError(QStringLiteral("Table is not in edit or insert mode"));
  // Controls put pending text into the fields here, which can set edit_.modified, so changes has
  // to be worked out after this call.
  NotifyUpdateData();
  AssertEditState();
  const bool changes = edit_.modified || state_ == TDataSetState::dsInsert;
  if (state_ == TDataSetState::dsInsert) {
    cursor_->Insert(edit_.values);
  } else {
    // Runs even when no field was set, so a record changed elsewhere is still reported, though
    // storedCount_ does not count such a post. If the cursor throws, the lines below are skipped
    // and the edit remains open.
    cursor_->Update(edit_.original, edit_.values);
  }
  ++contentVersion_;
  if (changes) ++storedCount_;
  EndEdit();
  NotifyDataChange();
}

void TTable::UpdateRecord() {
  if (Editing()) NotifyUpdateData();
}

void TTable::Cancel() {
  if (!Editing()) return;
  EndEdit();
  NotifyDataChange();
}

void TTable::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert) return Cancel();
  Row original;
  if (state_ == TDataSetState::dsEdit) {
    // Deletes by the record as read, since unposted values in edit_.values would not match the
    // stored ones.
    original = edit_.original;
  } else if (const Row* row = cursor_->Current()) {
    original = *row;
  } else {
    throw EDatabaseError(QStringLiteral("Cannot delete from an empty table"));
  }
  cursor_->Remove(original);
  ++contentVersion_;
  ++storedCount_;
  EndEdit();
  NotifyDataChange();
}

void TTable::EndEdit() {
  edit_ = {};
  SetState(TDataSetState::dsBrowse);
}

// Editing holds one value per field; browsing holds none and nothing modified.
void TTable::AssertEditState() const {
  Q_ASSERT(Editing() ? edit_.values.size() == fields_.size() : edit_.values.empty() && !edit_.modified);
  Q_ASSERT(state_ != TDataSetState::dsEdit || edit_.original.values.size() == fields_.size());
}

// ---- fields ----

int TTable::FieldCount() const { return static_cast<int>(fields_.size()); }

TField& TTable::Fields(int index) {
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
  return *fields_[index];
}

TField* TTable::FindField(const QString& name) {
  for (const auto& f : fields_) {
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  }
  return nullptr;
}

TField& TTable::FieldByName(const QString& name) {
  if (TField* f = FindField(name)) return *f;
  throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QVariant TTable::FieldValue(int fieldIndex) const {
  if (!cursor_) return {};
  if (Editing()) return edit_.values.at(fieldIndex);
  const Row* row = cursor_->Current();
  return row ? row->values.at(fieldIndex) : QVariant();
}

void TTable::SetFieldValue(int fieldIndex, const QVariant& value) {
  const TField& field = *fields_.at(fieldIndex);
  if (!Editing())
    throw EDatabaseError(QStringLiteral("Table is not in edit or insert mode (field '%1')").arg(field.FieldName()));
  if (field.DataType() == TFieldType::ftAutoInc)
    throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
  // Converted before it is assigned, so a bad integer raises its error with the old value and the
  // modified flag untouched.
  edit_.values[fieldIndex] = field.DataType() == TFieldType::ftString
                                ? QVariant(CutText(core::IsNull(value) ? QString() : value.toString(), field.Size()))
                                : ToInt32(value, field.FieldName());
  edit_.modified = true;
  NotifyDataChange();
}

// ---- notifications ----

void TTable::SetState(TDataSetState state) {
  if (state == state_) return;
  state_ = state;
  NotifyStateChange();
}

void TTable::NotifyDataChange() {
  if (ControlsDisabled()) return;
  // Walks a copy of the list, because a slot may attach or detach a source while the signals go
  // out.
  for (TDataSource* s : QList<TDataSource*>(dataSources_)) emit s->DataChange();
}

void TTable::NotifyStateChange() {
  if (ControlsDisabled()) return;
  for (TDataSource* s : QList<TDataSource*>(dataSources_)) emit s->StateChange();
}

void TTable::NotifyUpdateData() {
  if (ControlsDisabled()) return;
  for (TDataSource* s : QList<TDataSource*>(dataSources_)) emit s->UpdateData();
}

void TTable::DisableControls() {
  if (disableCount_++ == 0) stateAtDisable_ = state_;
}

void TTable::EnableControls() {
  // Calls nest: after two DisableControls the first EnableControls just lowers the count. The last
  // one signals a state change if the state differs from that at the outermost DisableControls, so
  // an insert and its post in between yield a data change alone. An unmatched call does nothing.
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  if (state_ != stateAtDisable_) NotifyStateChange();
  NotifyDataChange();
}

void TTable::AttachDataSource(TDataSource* source) {
  if (!dataSources_.contains(source)) dataSources_.append(source);
}

void TTable::DetachDataSource(TDataSource* source) { dataSources_.removeAll(source); }

}  // namespace gardix::platform::db
