/*
 * Hashes with libsodium's keyed BLAKE2b to derive the trail's key from the table key and to
 * compute each row's code from the previous one. Each public function starts the library itself,
 * so callers need no setup.
 */
#include "common/TrailMac.h"

#include <sodium.h>

#include <stdexcept>

namespace gardix {
namespace {

constexpr std::string_view kKeyContext = "gardix audit trail v1";

void EnsureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

void Absorb(crypto_generichash_state& state, std::string_view part) {
  // The prefix keeps the boundaries between fields: "ab", "c" is hashed as 2:ab1:c and "a", "bc"
  // as 1:a2:bc, so the two rows get different codes.
  const std::string length = std::to_string(part.size()) + ':';
  crypto_generichash_update(&state, Bytes(length), length.size());
  crypto_generichash_update(&state, Bytes(part), part.size());
}

}  // namespace

std::string TrailKey(std::string_view tableKey) {
  EnsureSodium();
  std::string key(crypto_generichash_KEYBYTES, '\0');
  crypto_generichash_state state;
  crypto_generichash_init(&state, Bytes(kKeyContext), kKeyContext.size(), key.size());
  Absorb(state, tableKey);
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(key.data()), key.size());
  return key;
}

std::string TrailMac(std::string_view trailKey, std::string_view previousMac, const std::vector<std::string>& fields) {
  EnsureSodium();
  unsigned char mac[32];
  crypto_generichash_state state;
  crypto_generichash_init(&state, Bytes(trailKey), trailKey.size(), sizeof mac);
  Absorb(state, previousMac);
  for (const std::string& field : fields) Absorb(state, field);
  crypto_generichash_final(&state, mac, sizeof mac);
  // sodium_bin2hex writes 64 digits and a closing NUL, hence 65 characters; pop_back drops the
  // NUL.
  std::string hex(sizeof mac * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), mac, sizeof mac);
  hex.pop_back();
  return hex;
}

}  // namespace gardix
