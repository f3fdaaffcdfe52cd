/*
 * Hashes and checks user passwords with libsodium's Argon2id. The hashing, verifying and rehash
 * functions first make sure libsodium is initialised. Hashing and the rehash check share one cost,
 * read from the environment at each call, so a changed limit makes older hashes report as outdated
 * while they still verify.
 */
#include "common/PasswordHash.h"

#include <sodium.h>

#include <cstdlib>
#include <stdexcept>

#include "common/UsersTable.h"

namespace gardix {
namespace {

void EnsureSodium() {
  // sodium_init returns 1 when it has already run, so a negative result alone means failure; the
  // static keeps the first outcome.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

// The whole text must be a decimal number: 65536 is taken, while 64M gives the fallback because
// parsing stops at the M.
unsigned long long EnvNumber(const char* name, unsigned long long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return (end != nullptr && *end == '\0') ? value : fallback;
}

}  // namespace

HashCost CurrentHashCost() {
  unsigned long long ops = EnvNumber("GARDIX_PWHASH_OPSLIMIT", crypto_pwhash_OPSLIMIT_INTERACTIVE);
  unsigned long long mem = EnvNumber("GARDIX_PWHASH_MEMLIMIT", crypto_pwhash_MEMLIMIT_INTERACTIVE);
  if (ops < crypto_pwhash_OPSLIMIT_MIN) ops = crypto_pwhash_OPSLIMIT_MIN;
  if (mem < crypto_pwhash_MEMLIMIT_MIN) mem = crypto_pwhash_MEMLIMIT_MIN;
  return {ops, static_cast<std::size_t>(mem)};
}

std::string HashPassword(std::string_view plain) {
  EnsureSodium();
  const HashCost cost = CurrentHashCost();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, plain.data(), plain.size(), cost.opsLimit, cost.memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return std::string(out);
}

bool VerifyPassword(std::string_view storedHash, std::string_view plain) {
  EnsureSodium();
  const std::string hash(storedHash);  // libsodium wants a terminated string
  return crypto_pwhash_str_verify(hash.c_str(), plain.data(), plain.size()) == 0;
}

bool NeedsRehash(std::string_view storedHash) {
  EnsureSodium();
  const HashCost cost = CurrentHashCost();
  const std::string hash(storedHash);
  return crypto_pwhash_str_needs_rehash(hash.c_str(), cost.opsLimit, cost.memLimit) != 0;
}

// The length counts UTF-16 units, so a character outside the basic plane counts as two.
bool IsAcceptablePlainPassword(std::u16string_view plain) {
  return !plain.empty() && plain.size() <= static_cast<std::size_t>(users::kPlainPasswordMaxLength);
}

}  // namespace gardix
