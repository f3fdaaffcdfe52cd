#pragma once
// Rolling-key XOR over 8-bit characters. Used for the table password, which
// becomes the store's key; both deliverables must scramble alike.
#include <string>
#include <string_view>

namespace gardix {

std::string Scramble(std::string_view plain);
std::string Unscramble(std::string_view scrambled);

}  // namespace gardix
