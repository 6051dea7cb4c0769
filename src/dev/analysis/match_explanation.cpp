// SPDX-License-Identifier: MIT
#include "dev/analysis/match_explanation.h"

#include "definitions/tool_interface.h"

#include <algorithm>

namespace {

constexpr int endOfText = -1;

int characterAt(std::string_view text, std::size_t position) {
  // The cast keeps bytes in 0 to 255. Where char is signed, a byte 0xFF would otherwise become -1
  // and pass for endOfText.
  return position < text.size() ? static_cast<unsigned char>(text[position]) : endOfText;
}

bool opensCapture(const Rule& rule, std::size_t p) {
  // An `after` of 0 means that no capture opens at `p`, and a position beyond the table counts the
  // same.
  const std::vector<CaptureOpening>& openings = rule.preparedPattern.openingAt;
  return p < openings.size() && openings[p].after != 0;
}

// The number of the capture opening at `p`, and whether `p` is where a
// capture's ")" hands over to the rest of the pattern (`endsCapture` is then
// the number of that capture). Captures are counted as the matcher meets
// them: from the marker on, each "(%" jumps to the character after its ")".
struct CapturePlace {
  std::uint16_t opening = 0;     // the capture opening at p, or 0
  std::uint16_t endsCapture = 0;  // the capture whose delimiter stands at p, or 0
  bool wordCapture = false;       // that capture takes one word
};

// Walks from just after the marker, jumping over whole captures, until it passes `target`. In
// "=(%v),(%w)" target 5, the comma, is where the jump from 1 lands, so endsCapture is 1; target 6
// gives opening 2. With two captures side by side, the start of the second sets both fields.
CapturePlace capturePlace(const Rule& rule, std::size_t target) {
  CapturePlace place;
  std::uint16_t count = 0;
  std::size_t p = 1;
  while (p <= target && p < rule.pattern.size()) {
    if (!opensCapture(rule, p)) {
      ++p;
      continue;
    }
    ++count;
    if (p == target)
      place.opening = count;
    const CaptureOpening& opening = rule.preparedPattern.openingAt[p];
    p = opening.after;
    if (p == target) {
      place.endsCapture = count;
      place.wordCapture = opening.word;
    }
  }
  return place;
}

// The literal text the pattern compares from `p` on: up to its next blank,
// the next capture or its end.
std::string literalFrom(const Rule& rule, std::size_t p) {
  // Starting at p + 1 takes the character at `p` whatever it is, so the text is not empty even
  // when `p` stands on a blank or a parenthesis. `p` must lie inside the pattern.
  std::size_t end = p + 1;
  while (end < rule.pattern.size() && rule.pattern[end] != ' ' && !opensCapture(rule, end))
    ++end;
  return rule.pattern.substr(p, end - p);
}

// What stands at a statement position, for the reason text.
std::string foundText(std::string_view statement, std::size_t s) {
  const int c = characterAt(statement, s);
  if (c == endOfText)
    return "the end of the statement";
  if (c == ' ')
    return "a blank";
  return quotedVisibly(statement.substr(s, 1));
}

// Counts the run of blanks that ends just before `s`: for "a   b" and s = 4 it is 3. `s` may be at
// most the statement's size, and the test against `s` stops the count at the start of the
// statement.
std::size_t blanksBefore(std::string_view statement, std::size_t s) {
  std::size_t count = 0;
  while (count < s && statement[s - count - 1] == ' ')
    ++count;
  return count;
}

std::string captureName(std::uint16_t number) { return "%" + std::to_string(number); }

// For a stop at a capture whose delimiter was not found. `stop.patternAt` has to be the position
// of the capture's opening, since it indexes openingAt and gives the capture its number.
void explainUnendedCapture(const Rule& rule, std::string_view statement, const MatchStop& stop,
                           MatchExplanation& explanation) {
  const CaptureOpening& opening = rule.preparedPattern.openingAt[stop.patternAt];
  explanation.need = MatchNeed::delimiter;
  explanation.capture = capturePlace(rule, stop.patternAt).opening;
  explanation.needed = rule.pattern.substr(opening.after, 1);
  const std::string delimiter =
      explanation.needed == " " ? std::string("a blank") : quotedVisibly(explanation.needed);
  const std::string name = captureName(explanation.capture);
  if (!opening.word) {
    explanation.reason = "needed " + delimiter + " to end " + name +
                         ", and the statement has none from here on";
    return;
  }
  // With the stop at the end of the statement there was not even a word to take. Otherwise a word
  // was there and only the delimiter after it is missing, which the last reason tells.
  if (stop.statementAt >= statement.size()) {
    explanation.reason = "needed a word for " + name + " and then " + delimiter +
                         ", found the end of the statement";
    return;
  }
  explanation.reason = name + " takes one word; needed " + delimiter +
                       " after it, found the end of the statement";
}

// The order of the tests matters, as one pattern position can fit several of them: a character
// that ends a capture may also be a blank or open the next capture, and it is reported as the
// delimiter first. Plain literal text is what remains at the end.
void explainComparison(const Rule& rule, std::string_view statement, const MatchStop& stop,
                       MatchExplanation& explanation) {
  const std::size_t p = stop.patternAt;
  const std::size_t s = stop.statementAt;
  const std::string found = foundText(statement, s);
  // The pattern is used up while the statement goes on. This has to come first, because the tests
  // below read the pattern at `p`.
  if (p >= rule.pattern.size()) {
    explanation.need = MatchNeed::statementEnd;
    explanation.reason = "needed the end of the statement, found " + found;
    return;
  }
  const CapturePlace place = capturePlace(rule, p);
  if (place.endsCapture != 0) {
    explanation.need = MatchNeed::delimiter;
    explanation.capture = place.endsCapture;
    explanation.needed = rule.pattern.substr(p, 1);
    const std::string name = captureName(place.endsCapture);
    explanation.reason = (place.wordCapture ? name + " takes one word; needed " : "needed ") +
                         quotedVisibly(explanation.needed) +
                         (place.wordCapture ? " after it" : " to end " + name) + ", found " +
                         found;
    return;
  }
  if (place.opening != 0) {
    // The blanks before it were taken as the pattern's one blank, and after
    // such a run the matcher compares the next character as it stands.
    explanation.need = MatchNeed::captureStart;
    explanation.capture = place.opening;
    explanation.needed = "(";
    const std::string name = captureName(place.opening);
    explanation.reason = "needed " + name + ", which cannot begin after " +
                         std::to_string(blanksBefore(statement, s)) +
                         " blanks where the pattern has one (only a '(' can begin it there)";
    return;
  }
  if (rule.pattern[p] == ' ') {
    explanation.need = MatchNeed::blank;
    explanation.needed = " ";
    explanation.reason = "needed a blank, found " + found;
    return;
  }
  explanation.need = MatchNeed::text;
  explanation.needed = literalFrom(rule, p);
  explanation.reason = "needed " + quotedVisibly(explanation.needed) + ", found " + found;
}

}  // namespace

// Doubling the backslash keeps the result unambiguous: a tab shows as \t, while a backslash
// followed by a t shows as \\t. Bytes outside printable ASCII are escaped one at a time, so 0xE9
// becomes \xE9 and a UTF-8 character of two bytes becomes two escapes.
std::string visibleText(std::string_view text) {
  constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\')
      shown += "\\\\";
    else if (c == '\t')
      shown += "\\t";
    else if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else if (byte >= 0x20 && byte <= 0x7E)
      shown += c;
    else
      shown += std::string("\\x") + hexDigits[byte >> 4] + hexDigits[byte & 0xF];
  }
  return shown;
}

std::string quotedVisibly(std::string_view text) { return "'" + visibleText(text) + "'"; }

std::string caretLine(std::string_view text, std::size_t position) {
  // Measured on the escaped text, so that the caret lines up below visibleText(text) printed from
  // the same column. For a, tab, b and position 2, the part before is shown in three characters
  // and the caret follows three blanks. A position past the end is moved to the end.
  const std::size_t before = position < text.size() ? position : text.size();
  return std::string(visibleText(text.substr(0, before)).size(), ' ') + "^";
}

// Asks whereMatchStops for the first obstacle and words it according to its kind; no stop means
// that the rule takes the statement. stoppedAt is set in both cases, and closestOf ranks by it.
// `found` stays empty when the stop is at the end of the statement.
MatchExplanation explainMatch(std::string_view statement, const Rule& rule) {
  MatchExplanation explanation;
  const std::optional<MatchStop> stop = whereMatchStops(statement, rule);
  if (!stop) {
    explanation.takes = true;
    explanation.stoppedAt = statement.size();
    explanation.reason = "takes it";
    return explanation;
  }
  explanation.stoppedAt = stop->statementAt;
  if (stop->statementAt < statement.size())
    explanation.found = statement.substr(stop->statementAt, 1);
  switch (stop->kind) {
  case MatchStop::Kind::captureUnended:
    explainUnendedCapture(rule, statement, *stop, explanation);
    break;
  // The parenthesis is reported as literal text, which literalFrom allows because it doesn't
  // examine its first character.
  case MatchStop::Kind::bareParenthesis:
    explanation.need = MatchNeed::text;
    explanation.needed = literalFrom(rule, stop->patternAt);
    explanation.reason = "needed " + quotedVisibly(explanation.needed) + ", found " +
                         foundText(statement, stop->statementAt);
    break;
  case MatchStop::Kind::compared:
    explainComparison(rule, statement, *stop, explanation);
    break;
  }
  return explanation;
}

std::string_view matchNeedName(MatchNeed need) {
  switch (need) {
  case MatchNeed::nothing:
    return "nothing";
  case MatchNeed::text:
    return "text";
  case MatchNeed::blank:
    return "blank";
  case MatchNeed::delimiter:
    return "delimiter";
  case MatchNeed::statementEnd:
    return "end";
  case MatchNeed::captureStart:
    return "capture";
  }
  // Reached only by a value that is none of the enumerators.
  return "nothing";
}

// Returns indices into `explanations`, those that got furthest into the statement first, leaving
// out rules that take it. The stable sort keeps ties in their given order: with stops at 3, 7 and
// 7 and a count of 2, the result is 1, 2.
std::vector<std::size_t> closestOf(const std::vector<MatchExplanation>& explanations,
                                   std::size_t count) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < explanations.size(); ++i)
    if (!explanations[i].takes)
      order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t one, std::size_t other) {
    return explanations[one].stoppedAt > explanations[other].stoppedAt;
  });
  // Without this test, resize would fill a shorter list up with zeros, which would read as index
  // 0.
  if (order.size() > count)
    order.resize(count);
  return order;
}
