#pragma once
// Stored user passwords are Argon2id PHC strings (libsodium crypto_pwhash_str).
#include <cstddef>
#include <string>
#include <string_view>

namespace gardix {

struct HashCost {
  unsigned long long opsLimit;
  std::size_t memLimit;
};

// libsodium's interactive limits unless GARDIX_PWHASH_OPSLIMIT / GARDIX_PWHASH_MEMLIMIT
// (bytes) are set; values below libsodium's minimum are raised to it.
HashCost CurrentHashCost();

// Throws std::runtime_error when libsodium cannot hash (out of memory).
std::string HashPassword(std::string_view plain);
bool VerifyPassword(std::string_view storedHash, std::string_view plain);
bool NeedsRehash(std::string_view storedHash);

// A password a user may choose: 1 to kPlainPasswordMaxLength characters.
bool IsAcceptablePlainPassword(std::u16string_view plain);

}  // namespace gardix
