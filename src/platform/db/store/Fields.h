#pragma once
// What every store reads from a table descriptor: its fields as columns, its key,
// and the entries in force.
#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/db/TableDesc.h"

namespace gardix::platform::db::store {

// The key a descriptor asks for: its password when protected, else none.
QByteArray KeyOf(const CRTblDesc& desc);

struct Field {
  QString name;
  bool text = false;
  bool autoInc = false;
  int width = 0;  // characters, for text
};
std::vector<Field> FieldsOf(const CRTblDesc& desc);

// Raises DBIERR_INVALIDPARAM when the engine cannot build the descriptor; returns
// it reduced to the entries in force (counts applied, dropped indexes removed).
CRTblDesc Normalized(const CRTblDesc& desc);

}  // namespace gardix::platform::db::store
