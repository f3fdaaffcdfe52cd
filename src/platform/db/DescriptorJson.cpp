/*
 * Turns a table descriptor into compact JSON and back. One member table per part (fields, indexes)
 * pairs each key with its writer and reader, and ToJson and FromJson walk that same table, so the
 * two directions cannot drift apart. Optional parameters share the field table. Reading first
 * settles whether the text is a descriptor of a known format, and only then fills the caller's
 * structure. FailDescriptor turns a failed result into an engine error.
 */
#include "platform/core/Strings.h"
#include "platform/db/DescriptorJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/db/store/Query.h"

namespace gardix::platform::db::store {

namespace {

using gardix::platform::core::ToQString;

// Raised when the layout changes meaning; see docs/formats.md, "2. The descriptor".
constexpr int kFormat = 1;

// A value that is missing or is no string gives an empty string, not an error.
std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

// One stored member of a descriptor part: its key, and how it is written and read.
template <typename T>
struct Member {
  const char* key;
  std::function<QJsonValue(const T&)> get;
  std::function<void(T&, const QJsonValue&)> set;
};

// Captures the member pointer, so one template serves the numeric members whatever their width.
// Reading a key that is missing or holds no whole number stores 0.
template <typename T, typename V>
Member<T> Number(const char* key, V T::*m) {
  return {key, [m](const T& t) { return QJsonValue(static_cast<int>(t.*m)); },
          [m](T& t, const QJsonValue& v) { t.*m = static_cast<V>(v.toInt()); }};
}

template <typename T>
Member<T> Text(const char* key, std::string T::*m) {
  return {key, [m](const T& t) { return QJsonValue(ToQString(t.*m)); },
          [m](T& t, const QJsonValue& v) { t.*m = Str(v); }};
}

// Built on the first call and shared afterwards. A line added here is both written and read;
// descriptors stored without that key then read it as 0 or empty.
const std::vector<Member<FLDDesc>>& FieldMembers() {
  static const std::vector<Member<FLDDesc>> members{
      Number("num", &FLDDesc::iFldNum),        Text("name", &FLDDesc::szName),
      Number("type", &FLDDesc::iFldType),      Number("subType", &FLDDesc::iSubType),
      Number("units1", &FLDDesc::iUnits1),     Number("units2", &FLDDesc::iUnits2),
      Number("offset", &FLDDesc::iOffset),     Number("len", &FLDDesc::iLen)};
  return members;
}

// The key fields are an array of as many numbers as the key has fields.
Member<IDXDesc> KeyFields() {
  // The count is not stored under a key of its own: iFldsInKey comes from the array's length. For
  // example [3,1] sets aiKeyFld[0] to 3, aiKeyFld[1] to 1 and iFldsInKey to 2.
  return {"keys",
          [](const IDXDesc& x) {
            QJsonArray keys;
            for (int k = 0; k < x.iFldsInKey; ++k) keys.append(x.aiKeyFld[k]);
            return QJsonValue(keys);
          },
          [](IDXDesc& x, const QJsonValue& v) {
            const QJsonArray keys = v.toArray();
            // Stored text may list more numbers than aiKeyFld has room for. The surplus is dropped
            // and iFldsInKey takes the reduced count, so loops up to iFldsInKey stay inside the
            // array.
            const qsizetype count = std::min<qsizetype>(keys.size(), x.aiKeyFld.size());
            for (qsizetype k = 0; k < count; ++k) x.aiKeyFld[k] = static_cast<std::uint16_t>(keys[k].toInt());
            x.iFldsInKey = static_cast<std::uint16_t>(count);
          }};
}

const std::vector<Member<IDXDesc>>& IndexMembers() {
  // The flags go through Flags() and SetFlags() as one number, so they need a hand-written entry
  // where the plain members use Number or Text.
  static const std::vector<Member<IDXDesc>> members{
      Text("name", &IDXDesc::szName),
      Number("id", &IDXDesc::iIndexId),
      Text("tag", &IDXDesc::szTagName),
      Text("format", &IDXDesc::szFormat),
      {"flags", [](const IDXDesc& x) { return QJsonValue(x.Flags()); },
       [](IDXDesc& x, const QJsonValue& v) { x.SetFlags(static_cast<std::uint8_t>(v.toInt())); }},
      Number("keyLen", &IDXDesc::iKeyLen),
      Number("keyExpType", &IDXDesc::iKeyExpType),
      KeyFields(),
      Text("keyExp", &IDXDesc::szKeyExp),
      Text("keyCond", &IDXDesc::szKeyCond),
      Number("blockSize", &IDXDesc::iBlockSize),
      Number("restrNum", &IDXDesc::iRestrNum)};
  return members;
}

template <typename T>
QJsonObject ToJson(const T& part, const std::vector<Member<T>>& members) {
  QJsonObject o;
  for (const Member<T>& m : members) o.insert(QLatin1String(m.key), m.get(part));
  return o;
}

// A key absent from the object reads as an undefined value, which the setters turn into 0 or an
// empty string. Unknown keys are ignored.
template <typename T>
T FromJson(const QJsonObject& o, const std::vector<Member<T>>& members) {
  T part;
  for (const Member<T>& m : members) m.set(part, o[QLatin1String(m.key)]);
  return part;
}

QJsonObject FieldToJson(const FLDDesc& f) { return ToJson(f, FieldMembers()); }
FLDDesc FieldFromJson(const QJsonObject& o) { return FromJson(o, FieldMembers()); }
QJsonObject IndexToJson(const IDXDesc& x) { return ToJson(x, IndexMembers()); }
IDXDesc IndexFromJson(const QJsonObject& o) { return FromJson(o, IndexMembers()); }

}  // namespace

// The three counts are left out, since the array lengths already give them.
QByteArray DescriptorToJson(const CRTblDesc& desc) {
  QJsonArray fields, indexes, opts;
  for (const FLDDesc& f : desc.pfldDesc) fields.append(FieldToJson(f));
  for (const IDXDesc& x : desc.pidxDesc) indexes.append(IndexToJson(x));
  for (const FLDDesc& p : desc.pfldOptParams) opts.append(FieldToJson(p));
  // Base64 carries the raw bytes through JSON, whose strings hold text. Its output is plain ASCII,
  // so the Latin-1 conversions here and on reading lose nothing.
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
  // A missing or non-numeric format becomes 0 and ends as NotOurs. With kFormat at 1, a 2 gives
  // Newer. That test comes before the one for "fields", because a later layout need not have such
  // an array.
  const int format = root["format"].toInt();
  if (format > kFormat) return DescriptorRead::Newer;
  if (format != kFormat || !root["fields"].isArray()) return DescriptorRead::NotOurs;
  // The earlier returns leave `desc` alone. From here it is overwritten, even if the result is
  // NotOurs because no field was found.
  desc = CRTblDesc{};
  desc.szTblType = Str(root["tableType"]);
  // An element that is no object reads as an empty one: a part with empty texts and zero numbers.
  for (const QJsonValue& v : root["fields"].toArray()) desc.pfldDesc.push_back(FieldFromJson(v.toObject()));
  for (const QJsonValue& v : root["indexes"].toArray()) desc.pidxDesc.push_back(IndexFromJson(v.toObject()));
  for (const QJsonValue& v : root["optParams"].toArray()) desc.pfldOptParams.push_back(FieldFromJson(v.toObject()));
  const QByteArray optData = QByteArray::fromBase64(root["optData"].toString().toLatin1());
  desc.pOptData.assign(optData.begin(), optData.end());
  desc.iFldCount = static_cast<std::uint16_t>(desc.pfldDesc.size());
  desc.iIdxCount = static_cast<std::uint16_t>(desc.pidxDesc.size());
  desc.iOptParams = static_cast<std::uint16_t>(desc.pfldOptParams.size());
  return desc.pfldDesc.empty() ? DescriptorRead::NotOurs : DescriptorRead::Read;
}

// Any result other than Newer is reported as a damaged table, so call this only after a read that
// failed.
void FailDescriptor(DescriptorRead result, const QString& where) {
  if (result == DescriptorRead::Newer)
    sql::Fail(DBIERR_NEWERFORMAT, QStringLiteral("%1 was made by a newer version of Gardix").arg(where));
  sql::Fail(DBIERR_HEADERCORRUPT, QStringLiteral("%1 is not a table or is damaged").arg(where));
}

}  // namespace gardix::platform::db::store
