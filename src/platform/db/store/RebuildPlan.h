#pragma once
// What a rebuild makes of a table, whichever store holds it: the new descriptor, and
// the value of each new field from the old record.
#include <QString>
#include <vector>

#include "platform/db/TableDesc.h"
#include "platform/db/store/Fields.h"

namespace gardix::platform::db::store {

// The descriptor after a rebuild of a table with descriptor `old`: `request`'s fields,
// indexes and options where it gives them; the protection is the table's own and stays.
CRTblDesc RebuildTarget(const CRTblDesc& old, const CRTblDesc& request);
// The SQL value of field `to` made from the old record's field `from` (none: empty or no
// value), text cut at the new width. The same text serves both stores.
QString SourceExpression(const Field& to, const Field* from);
// The field of that name (any letter case), or none.
const Field* FindField(const std::vector<Field>& fields, const QString& name);

}  // namespace gardix::platform::db::store
