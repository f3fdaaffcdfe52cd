/*
 * Converts an index descriptor's Boolean members to and from a flags byte, and looks up optional
 * table parameters by name in a shared data buffer.
 */
#include "platform/db/TableDesc.h"

#include <algorithm>
#include <cstring>

namespace gardix::platform::db {

void IDXDesc::SetFlags(std::uint8_t flags) {
  bPrimary = (flags & idxPrimary) != 0;
  bUnique = (flags & idxUnique) != 0;
  bDescending = (flags & idxDescending) != 0;
  bMaintained = (flags & idxMaintained) != 0;
  bSubset = (flags & idxSubset) != 0;
  bExpIdx = (flags & idxExpIdx) != 0;
  bCaseInsensitive = (flags & idxCaseInsensitive) != 0;
  // No flag bit carries this member, so passing a descriptor through Flags and SetFlags loses a
  // true value.
  bOutofDate = false;
}

std::uint8_t IDXDesc::Flags() const {
  std::uint8_t flags = 0;
  if (bPrimary) flags |= idxPrimary;
  if (bUnique) flags |= idxUnique;
  if (bDescending) flags |= idxDescending;
  if (bMaintained) flags |= idxMaintained;
  if (bSubset) flags |= idxSubset;
  if (bExpIdx) flags |= idxExpIdx;
  if (bCaseInsensitive) flags |= idxCaseInsensitive;
  return flags;
}

std::string CRTblDesc::OptParam(const std::string& name) const {
  // The declared count may exceed the entries present; the smaller number bounds the loop.
  const std::size_t count = std::min<std::size_t>(iOptParams, pfldOptParams.size());
  for (std::size_t i = 0; i < count; ++i) {
    const FLDDesc& p = pfldOptParams[i];
    if (p.szName != name) continue;
    const std::size_t offset = p.iOffset;
    if (offset >= pOptData.size()) return {};
    // With 16 data bytes, an offset of 10 and a length of 20, only 6 bytes are scanned.
    const std::size_t avail = std::min<std::size_t>(p.iLen, pOptData.size() - offset);
    const char* start = pOptData.data() + offset;
    return std::string(start, strnlen(start, avail));  // zero-terminated within its length
  }
  return {};
}

}  // namespace gardix::platform::db
