#pragma once
// The descriptor as it is kept inside a table file (never with its password).
// See docs/formats.md, "2. The descriptor".
#include <QByteArray>
#include <QString>

#include "platform/db/TableDesc.h"

namespace gardix::platform::db::store {

QByteArray DescriptorToJson(const CRTblDesc& desc);
enum class DescriptorRead { Read, NotOurs, Newer };
// NotOurs when the text is not a descriptor of this engine; Newer when a later
// version of the format wrote it (`desc` is then left alone).
DescriptorRead DescriptorFromJson(const QByteArray& json, CRTblDesc& desc);
// Raises the error of a descriptor that did not read: HEADERCORRUPT or NEWERFORMAT.
[[noreturn]] void FailDescriptor(DescriptorRead result, const QString& where);

}  // namespace gardix::platform::db::store
