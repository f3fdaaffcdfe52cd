/*
 * Checks that TableKey keeps the full password length on both sides of the 256-byte wrap of
 * Scramble, equals Scramble below it, and is undone by TablePasswordOf.
 */
#include "common/TableKey.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/Scrambler.h"

namespace gardix {
namespace {

TEST(TableKey, EveryByteCountsAndShortPasswordsKeepTheirKey) {
  std::mt19937 rng(11);
  // Starts at 1, so the generated passwords hold no zero byte.
  std::uniform_int_distribution<int> byte(1, 255);
  for (const std::size_t n : {std::size_t{1}, std::size_t{10}, std::size_t{255}, std::size_t{256},
                              std::size_t{257}, std::size_t{300}, std::size_t{4096}}) {
    SCOPED_TRACE(n);
    std::string password(n, '\0');
    for (char& c : password) c = static_cast<char>(byte(rng));
    const std::string key = TableKey(password);
    ASSERT_EQ(key.size(), n) << "a given password never yields a shorter key, nor a plain table";
    if (n < 256) {
      EXPECT_EQ(key, Scramble(password)) << "tables made before open with the same key";
    }
    EXPECT_EQ(TablePasswordOf(key), password);
    std::string lastChanged = password;
    // Flipping the lowest bit guarantees a different byte, whatever value was drawn.
    lastChanged.back() = static_cast<char>(lastChanged.back() ^ 1);
    EXPECT_NE(TableKey(lastChanged), key) << "the last byte counts";
  }
  EXPECT_EQ(TableKey(""), "");
}

}  // namespace
}  // namespace gardix
