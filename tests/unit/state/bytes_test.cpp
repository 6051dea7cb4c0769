// SPDX-License-Identifier: MIT
#include "state/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

// Every length a word-at-a-time path handles differently, with a difference
// at each position, against the library's own comparison and copy.
TEST(ShortBytes, AgreeWithTheLibraryForLengthsUpTo17) {
  // The letters 'a' to 'x' are all distinct, so a byte taken from the wrong position shows up.
  std::array<char, 24> one{};
  for (std::size_t i = 0; i < one.size(); ++i)
    one[i] = static_cast<char>('a' + i);
  for (std::size_t length = 0; length <= 17; ++length) {
    SCOPED_TRACE(length);
    EXPECT_TRUE(sameCharacters(one.data(), one.data(), length));
    EXPECT_EQ(length, commonLength(one.data(), one.data(), length));
    for (std::size_t differs = 0; differs < length; ++differs) {
      // A fresh copy leaves exactly one mismatch, as '#' is not among the letters: with length 5
      // and differs 3, commonLength must give 3.
      std::array<char, 24> other = one;
      other[differs] = '#';
      EXPECT_EQ(std::memcmp(one.data(), other.data(), length) == 0,
                sameCharacters(one.data(), other.data(), length));
      EXPECT_EQ(differs, commonLength(one.data(), other.data(), length));
    }
    // Both arrays start zeroed and are compared over all 24 bytes, so letters written beyond
    // length fail too.
    std::array<char, 24> copied{};
    std::array<char, 24> expected{};
    copyCharacters(copied.data(), one.data(), length);
    std::memcpy(expected.data(), one.data(), length);
    EXPECT_EQ(expected, copied);
    if (length == 4 || length == 8) {
      // Must start at zero, since at length 4 memcpy fills only half of it but the whole word is
      // compared.
      std::uint64_t word = 0;
      std::memcpy(&word, one.data(), length);
      EXPECT_EQ(word, length == 8 ? load8(one.data()) : load4(one.data()));
    }
  }
}
