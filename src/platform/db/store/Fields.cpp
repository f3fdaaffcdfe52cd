/*
 * Checks a table descriptor and reduces it to what a store can build. Normalized is the way in: it
 * validates the fields, applies the counts, removes dropped indexes and validates the indexes that
 * remain. FieldsOf and KeyOf then read columns and key from a descriptor without checking it
 * themselves.
 */
#include "platform/db/store/Fields.h"

#include <QSet>

#include "platform/core/Strings.h"
#include "platform/db/store/Query.h"

namespace gardix::platform::db::store {

using sql::Fail;

namespace {

using gardix::platform::core::ToQString;

constexpr int kMaxTextWidth = 255;

// Runs first in Normalized, because the check of iFldCount against the list is what makes the
// later indexing and slicing stay in bounds.
void ValidateFields(const CRTblDesc& desc) {
  if (desc.iFldCount == 0 || desc.iFldCount > desc.pfldDesc.size())
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("the descriptor has no fields or fewer than it counts"));
  QSet<QString> names;
  int autoIncs = 0;
  for (int i = 0; i < desc.iFldCount; ++i) {
    const FLDDesc& f = desc.pfldDesc[i];
    const QString name = ToQString(f.szName);
    if (name.trimmed().isEmpty() || name.contains(QChar(0)))
      Fail(DBIERR_INVALIDPARAM, QStringLiteral("field %1 has no name").arg(i + 1));
    // Names are compared case-folded, so "Name" and "NAME" count as the same field.
    if (names.contains(name.toCaseFolded())) Fail(DBIERR_INVALIDPARAM, QStringLiteral("field \"%1\" twice").arg(name));
    names.insert(name.toCaseFolded());
    if (f.iFldType == fldZSTRING && f.iSubType == 0) {
      if (f.iUnits1 < 1 || f.iUnits1 > kMaxTextWidth)
        Fail(DBIERR_INVALIDPARAM, QStringLiteral("field \"%1\": width %2 out of 1..%3").arg(name).arg(f.iUnits1).arg(kMaxTextWidth));
    } else if (f.iFldType == fldINT32 && (f.iSubType == 0 || f.iSubType == fldstAUTOINC)) {
      if (f.iSubType == fldstAUTOINC) ++autoIncs;
    } else {
      Fail(DBIERR_INVALIDPARAM, QStringLiteral("field \"%1\": type %2/%3 not supported").arg(name).arg(f.iFldType).arg(f.iSubType));
    }
  }
  if (autoIncs > 1) Fail(DBIERR_INVALIDPARAM, QStringLiteral("more than one autoincrement field"));
}

// Looks at the whole lists and ignores iFldCount and iIdxCount, so it needs a descriptor that
// Normalized has already cut to its counts.
void ValidateIndexes(const CRTblDesc& desc) {
  int primaries = 0;
  for (const IDXDesc& idx : desc.pidxDesc) {
    const QString label = idx.szName.empty() ? QStringLiteral("primary index") : ToQString(idx.szName);
    if (idx.bExpIdx || idx.bSubset)
      Fail(DBIERR_INVALIDPARAM, QStringLiteral("%1: expression and subset indexes are not supported").arg(label));
    if (idx.iFldsInKey < 1 || idx.iFldsInKey > idx.aiKeyFld.size())
      Fail(DBIERR_INVALIDPARAM, QStringLiteral("%1: %2 key fields").arg(label).arg(idx.iFldsInKey));
    for (int k = 0; k < idx.iFldsInKey; ++k) {
      // Key field numbers start at 1: with three fields, 1 to 3 pass while 0 and 4 are refused.
      if (idx.aiKeyFld[k] < 1 || idx.aiKeyFld[k] > desc.pfldDesc.size())
        Fail(DBIERR_INVALIDPARAM, QStringLiteral("%1: key field number %2 out of range").arg(label).arg(idx.aiKeyFld[k]));
    }
    if (idx.bPrimary) ++primaries;
  }
  if (primaries > 1) Fail(DBIERR_INVALIDPARAM, QStringLiteral("more than one primary index"));
}

}  // namespace

QByteArray KeyOf(const CRTblDesc& desc) {
  if (!desc.bProtected) return {};
  // Built from pointer and size, so a zero byte inside the password does not cut the key short.
  return QByteArray(desc.szPassword.data(), static_cast<qsizetype>(desc.szPassword.size()));
}

std::vector<Field> FieldsOf(const CRTblDesc& desc) {
  std::vector<Field> fields;
  // Goes through the whole list, not iFldCount entries; the two agree once the descriptor is
  // normalized.
  for (const FLDDesc& f : desc.pfldDesc) {
    Field out;
    out.name = ToQString(f.szName);
    out.text = f.iFldType == fldZSTRING;
    out.autoInc = f.iFldType == fldINT32 && f.iSubType == fldstAUTOINC;
    out.width = out.text ? f.iUnits1 : 0;
    fields.push_back(out);
  }
  return fields;
}

CRTblDesc Normalized(const CRTblDesc& desc) {
  ValidateFields(desc);
  if (desc.iIdxCount > desc.pidxDesc.size() || desc.iOptParams > desc.pfldOptParams.size())
    Fail(DBIERR_INVALIDPARAM, QStringLiteral("the descriptor counts more entries than it holds"));
  CRTblDesc out = desc;
  out.pfldDesc.assign(desc.pfldDesc.begin(), desc.pfldDesc.begin() + desc.iFldCount);
  // Field operations are discarded unread: the field list alone says which fields the table has.
  out.pecrFldOp.clear();
  out.pidxDesc.clear();
  for (int i = 0; i < desc.iIdxCount; ++i) {
    // The operations may be fewer than the indexes, and an index without one is kept. With three
    // indexes and operations for two, the second being crDROP, the first and third remain and
    // iIdxCount becomes 2.
    const bool dropped = i < static_cast<int>(desc.pecrIdxOp.size()) && desc.pecrIdxOp[i] == crDROP;
    if (!dropped) out.pidxDesc.push_back(desc.pidxDesc[i]);
  }
  // The operations match the old list by position; left in place, they would drop the wrong
  // indexes if the result were normalized again.
  out.pecrIdxOp.clear();
  out.iIdxCount = static_cast<std::uint16_t>(out.pidxDesc.size());
  out.pfldOptParams.resize(desc.iOptParams);
  // Comes after the removal, so a dropped index is not checked and cannot make the descriptor
  // fail.
  ValidateIndexes(out);
  return out;
}

}  // namespace gardix::platform::db::store
