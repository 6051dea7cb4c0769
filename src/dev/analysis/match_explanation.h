// SPDX-License-Identifier: MIT
#pragma once
// Why a pattern takes a statement or where it gives up on it.

#include "definitions/tool_interface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a rule's pattern needed where its match of a statement stopped.
enum class MatchNeed : std::uint8_t {
  nothing,       // the rule takes the statement
  text,          // the literal text `needed`
  blank,         // a blank
  delimiter,     // `needed`, the character that ends capture `capture`
  statementEnd,  // the end of the statement: the pattern is done
  captureStart,  // capture `capture`, which cannot begin after more than one blank
};

// Why a rule does or does not take a statement, as the matcher decides it.
struct MatchExplanation {
  bool takes = false;          // the rule's pattern matches the statement
  std::size_t stoppedAt = 0;   // where in the statement the match stopped, from 0
  MatchNeed need = MatchNeed::nothing;  // what the pattern needed there
  std::string needed;          // the literal text or the delimiter; empty otherwise
  std::uint16_t capture = 0;   // the capture the need is about, from 1; 0 for none
  std::string found;           // the statement's character there; empty at its end
  std::string reason;          // all of it as one line: "needed 'let', found 'x'"
};

// Asks the matcher where the rule's pattern stops on the statement and says
// what it needed there.
MatchExplanation explainMatch(std::string_view statement, const Rule& rule);
// "text", "blank", "delimiter", "end", "capture"; "nothing" when it takes it.
std::string_view matchNeedName(MatchNeed need);
// The positions of the explanations whose match got furthest without taking
// the statement, at most `count`, the earlier first among equals.
std::vector<std::size_t> closestOf(const std::vector<MatchExplanation>& explanations,
                                   std::size_t count);
// The text with tabs, carriage returns, line feeds, backslashes and bytes
// outside printable ASCII written as escapes (\t, \x1A), so each shows.
std::string visibleText(std::string_view text);
// The visible text in single quotes.
std::string quotedVisibly(std::string_view text);
// A caret under the character at `position` of the visible text.
std::string caretLine(std::string_view text, std::size_t position);
