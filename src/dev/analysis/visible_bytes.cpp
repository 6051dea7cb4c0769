// SPDX-License-Identifier: MIT
#include "dev/analysis/visible_bytes.h"

// Makes a text readable byte by byte: the named escapes are tried first, then printable ASCII
// passes through, and what is left becomes two hex digits.
std::string visibleBytes(std::string_view text, bool keepLineFeeds) {
  constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    // A plain char may be signed; as an unsigned byte, 0xC3 stays 195 and its high half indexes
    // hexDigits correctly.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n' && keepLineFeeds) {
      shown += '\n';
      continue;
    }
    // The backslash is doubled, so that a shown "\t" is always a tab.
    switch (c) {
    case '\\':
      shown += "\\\\";
      continue;
    case '\t':
      shown += "\\t";
      continue;
    case '\r':
      shown += "\\r";
      continue;
    case '\n':
      shown += "\\n";
      continue;
    default:
      break;
    }
    if (byte >= 0x20 && byte <= 0x7E) {
      shown += c;
      continue;
    }
    shown += "\\x";
    // Byte 0x9F splits into 9 and 15, giving "9F".
    shown += hexDigits[byte >> 4];
    shown += hexDigits[byte & 0xF];
  }
  return shown;
}
