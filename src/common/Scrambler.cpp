#include "common/Scrambler.h"

#include <cstdint>

#include "gardix_settings.h"

namespace gardix {
namespace {

std::uint8_t KeyByte(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }

std::uint16_t Advance(std::uint16_t key, std::uint8_t scrambledByte) {
  return static_cast<std::uint16_t>(key + scrambledByte + settings::kScrambleAddend);
}

// The first `count` bytes of `text`; the key always advances with the scrambled byte.
std::string Transform(std::string_view text, std::size_t count, bool scrambling) {
  std::string out(count, '\0');
  std::uint16_t key = settings::kScrambleInitialKey;
  for (std::size_t i = 0; i < count; ++i) {
    const auto in = static_cast<std::uint8_t>(text[i]);
    const auto result = static_cast<std::uint8_t>(in ^ KeyByte(key));
    out[i] = static_cast<char>(result);
    key = Advance(key, scrambling ? result : in);
  }
  return out;
}

// The position counter is 8 bits wide: the keys of existing tables depend on it.
std::size_t ProcessedLength(std::size_t n) { return n % 256; }

}  // namespace

std::string Scramble(std::string_view plain) { return Transform(plain, ProcessedLength(plain.size()), true); }

std::string Unscramble(std::string_view scrambled) {
  return Transform(scrambled, ProcessedLength(scrambled.size()), false);
}

std::string ScrambleEveryByte(std::string_view plain) { return Transform(plain, plain.size(), true); }

std::string UnscrambleEveryByte(std::string_view scrambled) { return Transform(scrambled, scrambled.size(), false); }

}  // namespace gardix
