#pragma once
// Rolling-key XOR over 8-bit characters. Used for the table password, which
// becomes the store's key; both deliverables must scramble alike.
#include <string>
#include <string_view>

namespace gardix {

// The position counter is 8 bits wide: only the first (length mod 256) bytes are
// processed, so a text of 256 bytes gives an empty result.
std::string Scramble(std::string_view plain);
std::string Unscramble(std::string_view scrambled);

// The same rolling key over every byte, whatever the length: equal to Scramble and
// Unscramble below 256 bytes. For keys, where every byte must count (see TableKey.h).
std::string ScrambleEveryByte(std::string_view plain);
std::string UnscrambleEveryByte(std::string_view scrambled);

}  // namespace gardix
