// SPDX-License-Identifier: MIT
#include "dev/lsp/protocol/json_access.h"

namespace {

// Turns message text into JSON and back without exceptions, and reads members with their type
// checked. parseMessage first replaces lone surrogate escapes, then parses, and only when that
// fails repairs ill-formed UTF-8 and parses once more. The typed readers all go through member,
// and childString adds the decoding of a child's Latin-1 form.
constexpr std::string_view replacementEscape = "\\uFFFD";
constexpr std::string_view replacementBytes = "\xEF\xBF\xBD";

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of the \\uXXXX escape at `at`, or -1 when there is none.
int escapedUnit(std::string_view text, std::size_t at) {
  // The length test also covers the look for a partner past the end of the body.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
    return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0)
      return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A backslash is only ever inside a string in JSON, and the one after it is
// escaped, so walking from backslash to backslash finds every escape.
std::string loneSurrogatesReplaced(std::string_view body, bool& changed) {
  std::string replaced;
  std::size_t copied = 0;
  for (std::size_t at = body.find('\\'); at != std::string_view::npos;) {
    const int unit = escapedUnit(body, at);
    std::size_t next = at + 2;
    if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(body, at + 6))) {
      next = at + 12;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      replaced.append(body.substr(copied, at - copied));
      replaced.append(replacementEscape);
      copied = next = at + 6;
    } else if (unit >= 0) {
      next = at + 6;
    }
    at = next < body.size() ? body.find('\\', next) : std::string_view::npos;
  }
  // Each replacement sets copied to at least 6, so 0 means none was made; the result is then empty
  // and the caller keeps the body.
  changed = copied > 0;
  if (changed)
    replaced.append(body.substr(copied));
  return replaced;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t wellFormedLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80)
    return 1;
  std::size_t length = 0;
  // The lead narrows only the second byte's range: E0 and F0 raise the low end against overlong
  // forms, ED stops at 9F to keep surrogates out, and F4 stops at 8F, the end of Unicode.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
    return 0;
  for (std::size_t i = at + 2; i < at + length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  return length;
}

std::string illFormedReplaced(std::string_view text, bool& changed) {
  std::string replaced;
  replaced.reserve(text.size());
  changed = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = wellFormedLength(text, at);
    if (length == 0) {
      replaced.append(replacementBytes);
      changed = true;
      // Moves one byte only, so a good character after a bad lead is kept; ED A0 80 becomes three
      // replacements.
      ++at;
      continue;
    }
    replaced.append(text.substr(at, length));
    at += length;
  }
  return replaced;
}

}  // namespace

Json parseMessage(std::string_view body) {
  bool surrogates = false;
  const std::string repaired = loneSurrogatesReplaced(body, surrogates);
  const std::string_view text = surrogates ? std::string_view(repaired) : body;
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception.
  Json message = Json::parse(text, nullptr, false);
  if (!message.is_discarded())
    return message;
  // Checked only for a message that fails: a valid one costs no second walk.
  bool bytes = false;
  const std::string wellFormed = illFormedReplaced(text, bytes);
  // Where no byte was replaced, a second parse would fail the same way, so the discarded value is
  // returned.
  return bytes ? Json::parse(wellFormed, nullptr, false) : message;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object())
    return nullptr;
  const auto found = object.find(key);
  // The pointer leads into the object and must not outlive it. A member that is JSON null gives a
  // pointer, not nullptr.
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string())
    return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::int64_t> integerMember(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_number_integer())
    return std::nullopt;
  // A value above INT64_MAX would turn negative in the cast, so it is held at INT64_MAX.
  if (value->is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(),
                                                             INT64_MAX));
  return value->get<std::int64_t>();
}

std::string dumpJson(const Json& value) {
  // Written on one line with UTF-8 left unescaped; the default handler would throw on ill-formed
  // bytes.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string bytesOfLatin1(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The child writes 0x80..0xFF as the two bytes C2 or C3 and one more.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // The lead's low two bits become the top two: C3 A9 gives C0 | 29 = E9, and C2 80 gives 80.
      bytes += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
      ++i;
      continue;
    }
    bytes += static_cast<char>(c);
  }
  return bytes;
}

std::string childString(const Json& object, const char* key) {
  std::optional<std::string> text = stringMember(object, key);
  // An absent member, one of another type and an empty string all come back as empty.
  return text ? bytesOfLatin1(*text) : std::string();
}
