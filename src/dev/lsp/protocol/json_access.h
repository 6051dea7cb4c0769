// SPDX-License-Identifier: MIT
#pragma once
// Reading parsed JSON without throwing, and writing it as the client may
// read it. The one header that brings in nlohmann-json: the protocol layer
// and the reader of the children's JSON Lines include it, no feature does.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using Json = nlohmann::json;

// Members of a parsed message, or null/nothing when absent or of another
// type: nothing a client sends can make the server throw.
const Json* member(const Json& object, const char* key);
std::optional<std::string> stringMember(const Json& object, const char* key);
std::optional<std::int64_t> integerMember(const Json& object, const char* key);
// A message's JSON; discarded when it is none. An escaped surrogate without
// its partner (\ud800) and bytes that are no UTF-8 are read as U+FFFD, as
// the client's text holds them, so the document they are in is kept.
Json parseMessage(std::string_view body);
// The text as the client may read it: bytes that are no UTF-8 are replaced.
std::string dumpJson(const Json& value);
// A child's JSON string (bytes above 127 were written as the Latin-1
// characters of their value) back to the bytes it was made from.
std::string bytesOfLatin1(const std::string& text);
std::string childString(const Json& object, const char* key);
