// SPDX-License-Identifier: MIT
#include "dev/analysis/json.h"

namespace {

// Builds JSON by appending to strings: the add functions write a key through appendKey and then a
// value, and finishJson closes the object. Strings are escaped byte by byte, while values given as
// ready JSON go in unchecked.
void appendEscaped(std::string& json, unsigned char c) {
  constexpr char hexDigits[] = "0123456789abcdef";
  switch (c) {
  case '"':
    json += "\\\"";
    return;
  case '\\':
    json += "\\\\";
    return;
  case '\b':
    json += "\\b";
    return;
  case '\f':
    json += "\\f";
    return;
  case '\n':
    json += "\\n";
    return;
  case '\r':
    json += "\\r";
    return;
  case '\t':
    json += "\\t";
    return;
  default:
    break;
  }
  if (c < 0x20 || c == 0x7f) {
    json += "\\u00";
    json += hexDigits[c >> 4];
    json += hexDigits[c & 0xf];
    return;
  }
  if (c < 0x80) {
    json += static_cast<char>(c);
    return;
  }
  // Definitions and sources are bytes in no stated encoding; Latin-1 gives
  // every byte a character, so nothing is lost and the JSON stays valid UTF-8.
  json += static_cast<char>(0xc0 | (c >> 6));
  // Byte 0xe9 becomes the two bytes 0xc3 0xa9.
  json += static_cast<char>(0x80 | (c & 0x3f));
}

void appendKey(JsonObject& object, std::string_view key) {
  // The text starts as "{", so a length of 1 means no key yet and no comma.
  if (object.text.size() > 1)
    object.text += ',';
  object.text += jsonString(key);
  object.text += ':';
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string json = "\"";
  // The cast matters where char is signed: bytes above 127 would be negative.
  for (char c : text)
    appendEscaped(json, static_cast<unsigned char>(c));
  json += '"';
  return json;
}

void addJsonString(JsonObject& object, std::string_view key, std::string_view value) {
  appendKey(object, key);
  object.text += jsonString(value);
}

void addJsonNumber(JsonObject& object, std::string_view key, std::int64_t value) {
  appendKey(object, key);
  object.text += std::to_string(value);
}

void addJsonValue(JsonObject& object, std::string_view key, std::string_view json) {
  appendKey(object, key);
  object.text += json;
}

// The object itself stays open, so keys can still be added afterwards.
std::string finishJson(const JsonObject& object) { return object.text + "}"; }

std::string jsonArray(const std::vector<std::string>& values) {
  std::string json = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      json += ',';
    json += values[i];
  }
  json += ']';
  return json;
}
