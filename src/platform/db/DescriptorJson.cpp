/*
 * Turns a table descriptor into compact JSON and back. Writing and reading are mirror images: a
 * key written by FieldToJson or IndexToJson must be read under the same name by its FromJson
 * partner, or the value is lost without an error. DescriptorFromJson first decides whether the
 * text is a descriptor it can read and only then fills the caller's structure; FailDescriptor
 * turns a refusal into an engine error.
 */
#include "platform/core/Strings.h"
#include "platform/db/DescriptorJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/db/Sql.h"

namespace gardix::platform::db::store {

namespace {

using gardix::platform::core::ToQString;

// Raised when the layout changes meaning; see docs/formats.md, "2. The descriptor".
constexpr int kFormat = 1;

std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }
// A missing key or a value that is not a number reads as 0, so a descriptor lacking one still
// loads.
std::uint16_t U16(const QJsonValue& v) { return static_cast<std::uint16_t>(v.toInt()); }
std::int16_t I16(const QJsonValue& v) { return static_cast<std::int16_t>(v.toInt()); }

QJsonObject FieldToJson(const FLDDesc& f) {
  return QJsonObject{{"num", f.iFldNum},       {"name", ToQString(f.szName)},   {"type", f.iFldType},
                     {"subType", f.iSubType},  {"units1", f.iUnits1},    {"units2", f.iUnits2},
                     {"offset", f.iOffset},    {"len", f.iLen},          {"nullOffset", f.iNullOffset},
                     {"vchk", f.efldvVchk},    {"rights", f.efldrRights}, {"calc", f.bCalcField}};
}

FLDDesc FieldFromJson(const QJsonObject& o) {
  FLDDesc f;
  f.iFldNum = U16(o["num"]);
  f.szName = Str(o["name"]);
  f.iFldType = U16(o["type"]);
  f.iSubType = U16(o["subType"]);
  f.iUnits1 = I16(o["units1"]);
  f.iUnits2 = I16(o["units2"]);
  f.iOffset = U16(o["offset"]);
  f.iLen = U16(o["len"]);
  f.iNullOffset = U16(o["nullOffset"]);
  f.efldvVchk = U16(o["vchk"]);
  f.efldrRights = U16(o["rights"]);
  f.bCalcField = o["calc"].toBool();
  return f;
}

QJsonObject IndexToJson(const IDXDesc& x) {
  QJsonArray keys;
  // Only the used slots are written; the array's length stands for iFldsInKey, which gets no key
  // of its own.
  for (int k = 0; k < x.iFldsInKey; ++k) keys.append(x.aiKeyFld[k]);
  return QJsonObject{{"name", ToQString(x.szName)},      {"id", x.iIndexId},          {"tag", ToQString(x.szTagName)},
                     {"format", ToQString(x.szFormat)},  {"flags", x.Flags()},        {"cost", x.iCost},
                     {"keyLen", x.iKeyLen},       {"keyExpType", x.iKeyExpType}, {"keys", keys},
                     {"keyExp", ToQString(x.szKeyExp)},  {"keyCond", ToQString(x.szKeyCond)}, {"blockSize", x.iBlockSize},
                     {"restrNum", x.iRestrNum}};
}

IDXDesc IndexFromJson(const QJsonObject& o) {
  IDXDesc x;
  x.szName = Str(o["name"]);
  x.iIndexId = U16(o["id"]);
  x.szTagName = Str(o["tag"]);
  x.szFormat = Str(o["format"]);
  x.SetFlags(static_cast<std::uint8_t>(o["flags"].toInt()));
  x.iCost = U16(o["cost"]);
  x.iKeyLen = U16(o["keyLen"]);
  x.iKeyExpType = U16(o["keyExpType"]);
  const QJsonArray keys = o["keys"].toArray();
  // Entries beyond the fixed size of aiKeyFld are ignored, and the count below is cut to the same
  // size, so it never points past the array.
  for (int k = 0; k < keys.size() && k < static_cast<int>(x.aiKeyFld.size()); ++k) x.aiKeyFld[k] = U16(keys[k]);
  x.iFldsInKey = static_cast<std::uint16_t>(std::min<qsizetype>(keys.size(), x.aiKeyFld.size()));
  x.szKeyExp = Str(o["keyExp"]);
  x.szKeyCond = Str(o["keyCond"]);
  x.iBlockSize = U16(o["blockSize"]);
  x.iRestrNum = U16(o["restrNum"]);
  return x;
}

}  // namespace

// Only the members named here reach the file: a new descriptor member needs a line here and one in
// DescriptorFromJson to survive.
QByteArray DescriptorToJson(const CRTblDesc& desc) {
  QJsonArray fields, indexes, opts;
  for (const FLDDesc& f : desc.pfldDesc) fields.append(FieldToJson(f));
  for (const IDXDesc& x : desc.pidxDesc) indexes.append(IndexToJson(x));
  for (const FLDDesc& p : desc.pfldOptParams) opts.append(FieldToJson(p));
  // Base64 because a JSON string cannot hold arbitrary bytes; three bytes become four characters.
  const QByteArray optData(desc.pOptData.data(), static_cast<qsizetype>(desc.pOptData.size()));
  const QJsonObject root{{"format", kFormat},   {"tableType", ToQString(desc.szTblType)}, {"fields", fields},
                         {"indexes", indexes},  {"optParams", opts},
                         {"optData", QString::fromLatin1(optData.toBase64())}};
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

DescriptorRead DescriptorFromJson(const QByteArray& json, CRTblDesc& desc) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return DescriptorRead::NotOurs;
  const QJsonObject root = doc.object();
  const int format = root["format"].toInt();
  // Tested before the fields, so a later layout without a "fields" array is still reported as
  // Newer. With kFormat 1, format 2 is Newer, and a missing format reads as 0 and is NotOurs.
  if (format > kFormat) return DescriptorRead::Newer;
  if (format != kFormat || !root["fields"].isArray()) return DescriptorRead::NotOurs;
  // Starts from a blank descriptor, so nothing of the caller's old content mixes in; from here on
  // `desc` is changed even if the result is NotOurs.
  desc = CRTblDesc{};
  desc.szTblType = Str(root["tableType"]);
  for (const QJsonValue& v : root["fields"].toArray()) desc.pfldDesc.push_back(FieldFromJson(v.toObject()));
  for (const QJsonValue& v : root["indexes"].toArray()) desc.pidxDesc.push_back(IndexFromJson(v.toObject()));
  for (const QJsonValue& v : root["optParams"].toArray()) desc.pfldOptParams.push_back(FieldFromJson(v.toObject()));
  const QByteArray optData = QByteArray::fromBase64(root["optData"].toString().toLatin1());
  desc.pOptData.assign(optData.begin(), optData.end());
  // The counts come from the lists just read, which keeps them in step without being stored.
  desc.iFldCount = static_cast<std::uint16_t>(desc.pfldDesc.size());
  desc.iIdxCount = static_cast<std::uint16_t>(desc.pidxDesc.size());
  desc.iOptParams = static_cast<std::uint16_t>(desc.pfldOptParams.size());
  return desc.pfldDesc.empty() ? DescriptorRead::NotOurs : DescriptorRead::Read;
}

// Any result other than Newer ends in DBIERR_HEADERCORRUPT, so call it only after a read that
// failed.
void FailDescriptor(DescriptorRead result, const QString& where) {
  if (result == DescriptorRead::Newer)
    sql::Fail(DBIERR_NEWERFORMAT, QStringLiteral("%1 was made by a newer version of Gardix").arg(where));
  sql::Fail(DBIERR_HEADERCORRUPT, QStringLiteral("%1 is not a table or is damaged").arg(where));
}

}  // namespace gardix::platform::db::store
