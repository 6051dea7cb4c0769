// SPDX-License-Identifier: MIT
#pragma once
// The JSON Lines the commands print.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text as a JSON string, quotes included. Bytes above 127 are taken as
// the Latin-1 characters of the same code (written in UTF-8); quotes,
// backslashes and control characters are escaped.
std::string jsonString(std::string_view text);

// One JSON object, built key by key in the order of the calls.
struct JsonObject {
  std::string text = "{";  // the object so far, without its closing brace
};
void addJsonString(JsonObject& object, std::string_view key, std::string_view value);
void addJsonNumber(JsonObject& object, std::string_view key, std::int64_t value);
// Adds a value already written as JSON (an array, an object).
void addJsonValue(JsonObject& object, std::string_view key, std::string_view json);
// The finished object, without a line end.
std::string finishJson(const JsonObject& object);
// A JSON array of values already written as JSON.
std::string jsonArray(const std::vector<std::string>& values);
