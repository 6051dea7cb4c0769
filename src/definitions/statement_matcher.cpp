// SPDX-License-Identifier: MIT
#include "definitions/definitions.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Reading past the last character of either text gives this, "the end".
constexpr int endOfText = -1;

int characterAt(std::string_view text, std::size_t position) {
  return position < text.size() ? static_cast<unsigned char>(text[position]) : endOfText;
}

std::size_t skipBlanks(std::string_view text, std::size_t position) {
  while (characterAt(text, position) == ' ')
    ++position;
  return position;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ')
    --end;
  return text.substr(0, end);
}

// The first position from `s` on that holds a blank or `delimiter` (which may
// be endOfText, held by none), or the end: eight characters at a time.
[[gnu::always_inline]] inline std::size_t wordEnd(std::string_view statement, std::size_t s,
                                                  int delimiter) {
  const std::size_t size = statement.size();
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const std::uint64_t blanks = ones * ' ';
    const std::uint64_t delimiters =
        delimiter == endOfText ? blanks : ones * static_cast<std::uint8_t>(delimiter);
    for (; s + 8 <= size; s += 8) {
      std::uint64_t word;
      std::memcpy(&word, statement.data() + s, 8);
      const std::uint64_t x = word ^ blanks;
      const std::uint64_t y = word ^ delimiters;
      // A byte of x or y is 0 where the character is a blank or the delimiter;
      // the lowest flag found is exact.
      const std::uint64_t found = (((x - ones) & ~x) | ((y - ones) & ~y)) & highs;
      if (found != 0)
        return s + static_cast<std::size_t>(std::countr_zero(found) / 8);
    }
  }
  while (s < size && statement[s] != ' ' && static_cast<unsigned char>(statement[s]) != delimiter)
    ++s;
  return s;
}

// Where a capture that starts at `s` ends: at the first occurrence of its
// delimiter, or for a word capture at the first blank after its first
// character (the blanks after it are skipped unless the delimiter is a
// blank). Returns false when the statement ends while a delimiter is expected.
[[gnu::always_inline]] inline bool scanCapture(std::string_view statement, std::size_t& s,
                                              int delimiter, bool wordCapture,
                                              std::size_t& valueEnd) {
  if (!wordCapture) {
    if (delimiter == endOfText) {
      s = valueEnd = statement.size();
      return true;
    }
    std::size_t found = statement.find(static_cast<char>(delimiter), s);
    if (found == std::string_view::npos)
      return false;
    s = valueEnd = found;
    return true;
  }
  // The first character is taken whatever it is; the word ends at a blank.
  if (characterAt(statement, s) != delimiter) {
    if (s == statement.size())
      return false;
    s = wordEnd(statement, s + 1, delimiter);
  }
  valueEnd = s;
  if (s < statement.size() && statement[s] == ' ') {
    if (delimiter != ' ')
      s = skipBlanks(statement, s);
    return characterAt(statement, s) != endOfText || delimiter == endOfText;
  }
  return s < statement.size() || delimiter == endOfText;
}

}  // namespace

PreparedPattern preparePattern(std::string_view pattern) {
  PreparedPattern prepared;
  prepared.openingAt.assign(pattern.size(), CaptureOpening{});
  for (std::size_t p = 0; p + 1 < pattern.size(); ++p) {
    if (pattern[p] != '(' || pattern[p + 1] != '%')
      continue;
    CaptureOpening opening;
    opening.word = characterAt(pattern, p + 2) == 's';
    std::size_t close = pattern.find(')', p + 1);
    opening.after = static_cast<std::uint16_t>(close == std::string_view::npos ? pattern.size()
                                                                              : close + 1);
    opening.delimiter = characterAt(pattern, opening.after);
    prepared.openingAt[p] = opening;
  }
  return prepared;
}

namespace {

// One pass over statement and pattern without backtracking. A capture runs to
// the first occurrence of its delimiter, the pattern character after its ")";
// a word capture "(%s...)" also stops at the first blank after its first
// character. When it fails, `stop` says where and at what it gave up, if
// the caller keeps it: the compile does not, and pays nothing for it.
template <bool keepStop>
bool matchPrepared(std::string_view statement, std::string_view pattern,
                   const PreparedPattern& prepared, CaptureList& captures,
                   [[maybe_unused]] MatchStop& stop) {
  const std::size_t statementEnd = statement.size();
  const std::size_t patternEnd = pattern.size();
  std::size_t s = skipBlanks(statement, 0);
  std::size_t p = 1;
  // Captures of an earlier statement are overwritten in place, keeping their
  // storage; the head is never written to.
  if (captures.empty())
    captures.emplace_back();
  std::size_t count = 1;
  while (p < patternEnd) {
    const std::size_t statementLeft = statementEnd - s;
    const std::size_t patternLeft = patternEnd - p;
    const std::size_t consumed = commonLength(statement.data() + s, pattern.data() + p,
                                              statementLeft < patternLeft ? statementLeft
                                                                          : patternLeft);
    s += consumed;
    p += consumed;
    if (pattern[p - 1] == ' ' && s < statementEnd && statement[s] == ' ') {
      s = skipBlanks(statement, s);
    } else {
      // A "(" the statement has where the pattern opens a capture belongs to the capture.
      if (consumed > 0 && p < patternEnd && pattern[p] == '%' && pattern[p - 1] == '(') {
        --s;
        --p;
      }
      if (p < patternEnd && pattern[p] == '(') {
        const CaptureOpening& opening = prepared.openingAt[p];
        if (opening.after == 0) {
          if constexpr (keepStop) {
            stop.kind = MatchStop::Kind::bareParenthesis;
            stop.patternAt = p;
          }
          ++p;
          break;
        }
        [[maybe_unused]] const std::size_t opensAt = p;
        p = opening.after;
        const std::size_t start = s;
        std::size_t valueEnd = s;
        if (!scanCapture(statement, s, opening.delimiter, opening.word, valueEnd)) {
          if constexpr (keepStop)
            stop = {MatchStop::Kind::captureUnended, start, opensAt};
          return false;
        }
        if (count == captures.size())
          captures.emplace_back();
        Capture& capture = captures[count++];
        capture.name.clear();
        capture.value.refer(withoutTrailingBlanks(statement.substr(start, valueEnd - start)));
      }
    }
    if (characterAt(statement, s) != characterAt(pattern, p))
      break;
  }
  if (s < statementEnd || p < patternEnd) {
    if constexpr (keepStop) {
      stop.statementAt = s;
      if (stop.kind != MatchStop::Kind::bareParenthesis)
        stop.patternAt = p;
    }
    return false;
  }
  captures.resize(count);
  return true;
}

}  // namespace

bool matchRule(std::string_view statement, std::string_view pattern, CaptureList& captures) {
  MatchStop unused;
  return matchPrepared<false>(statement, pattern, preparePattern(pattern), captures, unused);
}

bool matchRule(std::string_view statement, const Rule& rule, CaptureList& captures) {
  MatchStop unused;
  return matchPrepared<false>(statement, rule.pattern, rule.preparedPattern, captures, unused);
}

std::optional<MatchStop> whereMatchStops(std::string_view statement, const Rule& rule) {
  CaptureList captures;
  MatchStop stop;
  if (matchPrepared<true>(statement, rule.pattern, rule.preparedPattern, captures, stop))
    return std::nullopt;
  return stop;
}

std::size_t matchProgress(std::string_view statement, const Rule& rule) {
  const std::optional<MatchStop> stop = whereMatchStops(statement, rule);
  return stop ? stop->statementAt : statement.size();
}
