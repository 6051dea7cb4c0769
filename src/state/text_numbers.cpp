// SPDX-License-Identifier: MIT
#include "state/compiler_state.h"

// Turns text into 16-bit numbers and back. Parsing skips leading spaces and tabs, takes one
// optional plus, then $ for hexadecimal or % for binary, and refuses missing digits, a minus or
// anything trailing, even a space; textToNumber turns each refusal into 0.
std::optional<std::uint16_t> numberFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  if (i < text.size() && text[i] == '+')
    ++i;
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  if (i == text.size())
    return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else
      return std::nullopt;
    if (digit >= base)
      return std::nullopt;
    value = value * base + digit;
    // Tested after each digit, so value * base cannot overflow 64 bits.
    if (value > 0xFFFFFFFFu)
      return std::nullopt;
  }
  // Wraps: 65537 gives 1.
  return static_cast<std::uint16_t>(value & 0xFFFFu);
}

std::uint16_t textToNumber(std::string_view text) { return numberFromText(text).value_or(0); }

std::string numberToText(std::int16_t number) { return std::to_string(number); }
