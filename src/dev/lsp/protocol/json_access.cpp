// SPDX-License-Identifier: MIT
#include "dev/lsp/protocol/json_access.h"

const Json* member(const Json& object, const char* key) {
  if (!object.is_object())
    return nullptr;
  const auto found = object.find(key);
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
  if (value->is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(),
                                                             INT64_MAX));
  return value->get<std::int64_t>();
}

std::string dumpJson(const Json& value) {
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
  return text ? bytesOfLatin1(*text) : std::string();
}
