/*
 * Checks password hashing, the cost setting that decides when a hash is outdated, and the length
 * rule for plain passwords.
 */
#include "common/PasswordHash.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace gardix;

TEST(PasswordHash, VerifiesOnlyTheExactPassword) {
  const std::string hash = HashPassword("Secret1");
  EXPECT_TRUE(hash.starts_with("$argon2id$"));
  EXPECT_TRUE(VerifyPassword(hash, "Secret1"));
  EXPECT_FALSE(VerifyPassword(hash, "secret1"));
  EXPECT_FALSE(VerifyPassword(hash, "Secret"));
  EXPECT_FALSE(VerifyPassword(hash, ""));
  EXPECT_FALSE(VerifyPassword("not a hash", "Secret1"));
  EXPECT_NE(HashPassword("Secret1"), hash) << "hashes are salted";
}

TEST(PasswordHash, CostComesFromTheSettingAndDrivesRehash) {
  const HashCost low = CurrentHashCost();  // the test main lowers it
  EXPECT_EQ(low.opsLimit, 1u);
  const std::string cheap = HashPassword("pw");
  EXPECT_FALSE(NeedsRehash(cheap));
  // The hash made at limit 1 becomes outdated once the setting asks for 2, with no restart in
  // between.
  setenv("GARDIX_PWHASH_OPSLIMIT", "2", 1);
  EXPECT_TRUE(NeedsRehash(cheap));
  // The environment is shared by the whole process, so later tests need the low cost back.
  setenv("GARDIX_PWHASH_OPSLIMIT", "1", 1);
}

TEST(PasswordHash, PlainPasswordRule) {
  EXPECT_FALSE(IsAcceptablePlainPassword(u""));
  EXPECT_TRUE(IsAcceptablePlainPassword(u"a"));
  // Ten characters are the longest accepted; the eleventh is refused.
  EXPECT_TRUE(IsAcceptablePlainPassword(u"0123456789"));
  EXPECT_FALSE(IsAcceptablePlainPassword(u"0123456789X"));
}
