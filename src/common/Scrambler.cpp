#include "common/Scrambler.h"

#include <cstdint>

#include "gardix_settings.h"

namespace gardix {
namespace {

// The position counter is 8 bits wide: the keys of existing tables depend on it.
std::size_t ProcessedLength(std::size_t n) { return n % 256; }

std::uint8_t KeyByte(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }

std::uint16_t Advance(std::uint16_t key, std::uint8_t scrambledByte) {
  return static_cast<std::uint16_t>(key + scrambledByte + settings::kScrambleAddend);
}

}  // namespace

std::string Scramble(std::string_view plain) {
  const std::size_t m = ProcessedLength(plain.size());
  std::string out(m, '\0');
  std::uint16_t key = settings::kScrambleInitialKey;
  for (std::size_t i = 0; i < m; ++i) {
    const auto s = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) ^ KeyByte(key));
    out[i] = static_cast<char>(s);
    key = Advance(key, s);
  }
  return out;
}

std::string Unscramble(std::string_view scrambled) {
  const std::size_t m = ProcessedLength(scrambled.size());
  std::string out(m, '\0');
  std::uint16_t key = settings::kScrambleInitialKey;
  for (std::size_t i = 0; i < m; ++i) {
    const auto s = static_cast<std::uint8_t>(scrambled[i]);
    out[i] = static_cast<char>(s ^ KeyByte(key));
    key = Advance(key, s);
  }
  return out;
}

}  // namespace gardix
