// SPDX-License-Identifier: MIT
#pragma once
// Comparing, measuring and copying short runs of characters. Names, literal
// runs and emitted pieces are mostly shorter than 17 characters: these read
// them a word at a time (overlapping where they are not a whole number of
// words) and without a call into the library.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The 8 bytes at `at` as one word, in the machine's byte order.
inline std::uint64_t load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// The 4 bytes at `at` as one word, in the machine's byte order.
inline std::uint64_t load4(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// Whether the `count` characters at `one` and `other` are the same.
inline bool sameCharacters(const char* one, const char* other, std::size_t count) {
  if (count > 16)
    return std::memcmp(one, other, count) == 0;
  if (count >= 8) {
    std::uint64_t a[2];
    std::uint64_t b[2];
    std::memcpy(&a[0], one, 8);
    std::memcpy(&a[1], one + count - 8, 8);
    std::memcpy(&b[0], other, 8);
    std::memcpy(&b[1], other + count - 8, 8);
    return a[0] == b[0] && a[1] == b[1];
  }
  if (count >= 4) {
    std::uint32_t a[2];
    std::uint32_t b[2];
    std::memcpy(&a[0], one, 4);
    std::memcpy(&a[1], one + count - 4, 4);
    std::memcpy(&b[0], other, 4);
    std::memcpy(&b[1], other + count - 4, 4);
    return a[0] == b[0] && a[1] == b[1];
  }
  for (std::size_t i = 0; i < count; ++i)
    if (one[i] != other[i])
      return false;
  return true;
}

// How many characters from the start of both texts are the same, at most
// `limit`; eight at a time where the machine allows.
inline std::size_t commonLength(const char* one, const char* other, std::size_t limit) {
  std::size_t same = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; same + 8 <= limit; same += 8) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, one + same, 8);
      std::memcpy(&b, other + same, 8);
      if (a != b)
        return same + static_cast<std::size_t>(std::countr_zero(a ^ b) / 8);
    }
  }
  while (same < limit && one[same] == other[same])
    ++same;
  return same;
}

// Copies `count` characters; the runs may not overlap.
[[gnu::always_inline]] inline void copyCharacters(char* to, const char* from, std::size_t count) {
  if (count > 16) {
    std::memcpy(to, from, count);
  } else if (count >= 8) {
    // Scalars, not arrays: an array would give every caller a stack canary.
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else if (count >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + count - 4, &tail, 4);
  } else if (count > 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}
