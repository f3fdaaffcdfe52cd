/*
 * Turns the password into the store key and back with the full-length XOR.
 */
#include "common/TableKey.h"

#include "common/Scrambler.h"

namespace gardix {

std::string TableKey(std::string_view passwordUtf8) { return ScrambleEveryByte(passwordUtf8); }

std::string TablePasswordOf(std::string_view key) { return UnscrambleEveryByte(key); }

}  // namespace gardix
