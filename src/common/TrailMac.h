#pragma once
// The chain of message authentication codes over the audit trail's rows, one format
// for every program that writes or checks a trail. See docs/formats.md, "11. The audit trail".
#include <string>
#include <string_view>
#include <vector>

namespace gardix {

// The trail's own key from the table's store key (empty for a table without a password:
// the chain then shows accidents only).
std::string TrailKey(std::string_view tableKey);

// The code of one row, chained to the code of the row before it (empty for the first):
// lower-case hex of a keyed BLAKE2b-256 over the previous code and each field,
// length-prefixed. Throws std::runtime_error when libsodium cannot start.
std::string TrailMac(std::string_view trailKey, std::string_view previousMac, const std::vector<std::string>& fields);

}  // namespace gardix
