// SPDX-License-Identifier: MIT
#include "dev/analysis/json.h"

#include <gtest/gtest.h>

#include <string>

// Pins the exact JSON text for strings, arrays and objects; a high byte such as E9 becomes U+00E9,
// so C3 A9 in UTF-8.
TEST(JsonString, EscapesAndTakesHighBytesAsLatin1) {
  const struct {
    // Not a char pointer, so a case can hold a NUL byte.
    std::string text;
    const char* json;
  } cases[] = {
      {"", "\"\""},
      {"mov ax, %1", "\"mov ax, %1\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"a\tb\r\n", "\"a\\tb\\r\\n\""},
      {std::string("\0\x1a\x7f", 3), "\"\\u0000\\u001a\\u007f\""},
      {"\x80\xe9\xff", "\"\xc2\x80\xc3\xa9\xc3\xbf\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.json, jsonString(c.text));
  }
}

TEST(JsonObject, KeepsTheKeysInTheirOrder) {
  JsonObject object;
  // Finishing must leave the object open to the members added below.
  EXPECT_EQ("{}", finishJson(object));
  addJsonString(object, "event", "write");
  addJsonNumber(object, "line", 12);
  // Array elements are already JSON, so jsonString quotes them first.
  addJsonValue(object, "captures", jsonArray({jsonString("x"), jsonString("")}));
  addJsonValue(object, "closest", jsonArray({}));
  EXPECT_EQ(R"({"event":"write","line":12,"captures":["x",""],"closest":[]})", finishJson(object));
}
