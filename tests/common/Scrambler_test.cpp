/*
 * Exercises Scramble and Unscramble on edge cases and on random bytes. The properties pinned here
 * are that one undoes the other, that the length is kept below 256 bytes, and that the result
 * depends on nothing but the text. The generators have fixed seeds, so a failing length or text
 * comes back on the next run.
 */
#include "common/Scrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using gardix::Scramble;
using gardix::Unscramble;

namespace {

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(byte(rng));
  return s;
}

}  // namespace

TEST(Scrambler, EmptyTextStaysEmpty) {
  EXPECT_EQ(Scramble(""), "");
  EXPECT_EQ(Unscramble(""), "");
}

TEST(Scrambler, RoundTripsEveryLengthUpTo255WithAnyBytes) {
  std::mt19937 rng(42);
  for (std::size_t n = 0; n < 256; ++n) {
    const std::string p = RandomBytes(rng, n);
    const std::string s = Scramble(p);
    ASSERT_EQ(s.size(), n);
    ASSERT_EQ(Unscramble(s), p) << "length " << n;
    // The opposite order matters too: arbitrary bytes must be acceptable input to Unscramble, not
    // just the output of Scramble.
    ASSERT_EQ(Scramble(Unscramble(p)), p) << "length " << n;
  }
}

TEST(Scrambler, EveryByteValueSurvives) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // 256 bytes would be processed as 0; split in two texts
  for (const std::string& p : {all.substr(0, 128), all.substr(128)}) {
    EXPECT_EQ(Unscramble(Scramble(p)), p);
  }
}

TEST(Scrambler, LengthIsTakenModulo256) {
  std::mt19937 rng(7);
  EXPECT_EQ(Scramble(RandomBytes(rng, 256)), "");
  const std::string p300 = RandomBytes(rng, 300);
  // 300 modulo 256 is 44, so the bytes after the first 44 leave no trace in the result.
  EXPECT_EQ(Scramble(p300), Scramble(p300.substr(0, 44)));
  EXPECT_EQ(Unscramble(p300), Unscramble(p300.substr(0, 44)));
}

TEST(Scrambler, ScrambledPrefixIsPrefixOfScrambledWhole) {
  std::mt19937 rng(3);
  const std::string p = RandomBytes(rng, 100);
  const std::string q = RandomBytes(rng, 100);
  // Each result byte may depend on its position and on earlier bytes, but not on later ones or on
  // the total length.
  EXPECT_EQ(Scramble(p + q).substr(0, p.size()), Scramble(p));
  EXPECT_EQ(Unscramble(p + q).substr(0, p.size()), Unscramble(p));
}

TEST(Scrambler, ScrambledBytesCoverZero) {
  // Some plain byte must scramble to zero at the first position: the key byte itself.
  bool sawZero = false;
  for (int b = 0; b < 256 && !sawZero; ++b) {
    sawZero = Scramble(std::string(1, static_cast<char>(b)))[0] == '\0';
  }
  EXPECT_TRUE(sawZero);
}

TEST(Scrambler, IsDeterministicAndUnsalted) {
  EXPECT_EQ(Scramble("secret"), Scramble("secret"));
  EXPECT_NE(Scramble("secret"), "secret");
  EXPECT_NE(Scramble("secret"), Scramble("Secret"));
}
