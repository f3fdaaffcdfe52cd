/*
 * Works out the descriptor a rebuild leads to and the SQL that makes each new column from an old
 * one, without touching a database itself.
 */
#include "platform/db/store/RebuildPlan.h"

#include "platform/db/store/Query.h"

namespace gardix::platform::db::store {

CRTblDesc RebuildTarget(const CRTblDesc& old, const CRTblDesc& request) {
  CRTblDesc target = old;
  if (request.iFldCount > 0) {
    target.pfldDesc = request.pfldDesc;
    target.iFldCount = request.iFldCount;
  }
  // A list is replaced whole or, when its count is zero, kept. The operations travel with their
  // indexes because Normalized matches them by position.
  if (request.iIdxCount > 0) {
    target.pidxDesc = request.pidxDesc;
    target.pecrIdxOp = request.pecrIdxOp;
    target.iIdxCount = request.iIdxCount;
  }
  if (request.iOptParams > 0) {
    target.pfldOptParams = request.pfldOptParams;
    target.pOptData = request.pOptData;
    target.iOptParams = request.iOptParams;
  }
  if (!request.szTblType.empty()) target.szTblType = request.szTblType;
  target.bPack = request.bPack;
  target.bProtected = false;
  target.szPassword.clear();
  return Normalized(target);
}

QString SourceExpression(const Field& to, const Field* from) {
  if (!from) return to.text ? QStringLiteral("''") : QStringLiteral("NULL");
  const QString col = sql::Quote(from->name);
  // At width 3, 'Smith' becomes 'Smi' and null becomes ''.
  if (to.text && from->text) return QStringLiteral("coalesce(substr(%1, 1, %2), '')").arg(col).arg(to.width);
  if (to.text) return QStringLiteral("coalesce(substr(CAST(%1 AS TEXT), 1, %2), '')").arg(col).arg(to.width);
  // Empty text becomes NULL before the cast, since PostgreSQL refuses to cast '' to an integer.
  if (from->text) return QStringLiteral("CAST(NULLIF(%1, '') AS INTEGER)").arg(col);
  return col;
}

// The result points into `fields` and is valid only while that vector is alive and unchanged.
const Field* FindField(const std::vector<Field>& fields, const QString& name) {
  for (const Field& f : fields) {
    if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
  }
  return nullptr;
}

}  // namespace gardix::platform::db::store
