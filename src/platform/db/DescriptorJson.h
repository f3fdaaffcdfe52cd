#pragma once
// The descriptor as it is kept inside a table file (never with its password).
#include <QByteArray>

#include "platform/db/TableDesc.h"

namespace gardix::platform::db::store {

QByteArray DescriptorToJson(const CRTblDesc& desc);
// false when the text is not a descriptor of this engine.
bool DescriptorFromJson(const QByteArray& json, CRTblDesc& desc);

}  // namespace gardix::platform::db::store
