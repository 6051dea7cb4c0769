// SPDX-License-Identifier: MIT
#include "state/compiler_state.h"

#include <gtest/gtest.h>

// Leading blanks are accepted, but a minus sign, a trailing blank or a prefix without valid digits
// gives 0. Large values keep their low 16 bits: 70000 - 65536 = 4464.
TEST(TextToNumber, ReadsDecimalHexAndBinaryToSixteenBits) {
  const struct {
    const char* text;
    std::uint16_t number;
  } cases[] = {{"12", 12},   {" 7", 7},      {"\t+9", 9}, {"$1F", 31},     {"$ff", 255},
               {"%101", 5},  {"-5", 0},      {"12 ", 0},  {"x", 0},        {"", 0},
               {"$", 0},     {"+", 0},       {"%2", 0},   {"70000", 4464}, {"4294967295", 65535},
               {"4294967296", 0}, {"0012", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.number, textToNumber(c.text));
  }
}

// The case -32768 has no positive counterpart in 16 bits, so negating it in that width would not
// work.
TEST(NumberToText, WritesSignedDecimal) {
  const struct {
    std::int16_t number;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {-1, "-1"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, numberToText(c.number));
  }
}
