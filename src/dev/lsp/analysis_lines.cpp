// SPDX-License-Identifier: MIT
#include "dev/lsp/analysis_lines.h"

#include "dev/lsp/protocol/json_access.h"

#include <algorithm>

namespace {

// Calls `visit` with each line of the JSON Lines.
template <typename Visit> void eachLine(std::string_view raw, Visit visit) {
  // The text after the last newline is visited only if there is some: "a\nb\n" and "a\nb" both
  // give two lines. An empty line in between is visited as empty text.
  while (!raw.empty()) {
    const std::size_t newline = raw.find('\n');
    visit(raw.substr(0, newline));
    if (newline == std::string_view::npos)
      return;
    raw.remove_prefix(newline + 1);
  }
}

// The last argument turns exceptions off: a malformed line gives a discarded value instead of
// ending the whole reading.
Json parsed(std::string_view line) { return Json::parse(line, nullptr, false); }

// A missing, zero or negative number becomes 0, which stands for no line; one above the 32-bit
// range is held at its maximum instead of wrapping round to a wrong line.
std::uint32_t lineNumber(const Json& object, const char* key) {
  const std::optional<std::int64_t> number = integerMember(object, key);
  return number && *number > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(*number, UINT32_MAX))
                               : 0;
}

}  // namespace

DefinitionLines readDefinitionLines(std::string_view raw) {
  DefinitionLines lines;
  eachLine(raw, [&](std::string_view line) {
    const Json entry = parsed(line);
    // The key that is present tells the kind of line, and the first match wins; a line with none
    // of the four keys is passed over.
    if (member(entry, "class") != nullptr) {
      lines.findings.push_back({lineNumber(entry, "line"), childString(entry, "class"),
                                childString(entry, "text"), lineNumber(entry, "earlier_line")});
    } else if (member(entry, "rule") != nullptr) {
      lines.rules.push_back({lineNumber(entry, "rule"), childString(entry, "pattern"),
                             lineNumber(entry, "body"), false});
    } else if (member(entry, "header_end") != nullptr) {
      lines.headerEnd = lineNumber(entry, "header_end");
    } else if (member(entry, "problem") != nullptr) {
      lines.problem = childString(entry, "problem");
    }
  });
  return lines;
}
