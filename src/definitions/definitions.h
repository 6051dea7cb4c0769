// SPDX-License-Identifier: MIT
#pragma once
// Definition files: the loader and the table of loaded definitions, the body
// lines prepared at load time, the rule index and the statement matcher.

#include "state/compiler_state.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- definition_loader.cpp ----

// The extension of a source name: from the last "." of its file-name part,
// dot included; empty when that part has no dot.
std::string sourceExtension(std::string_view name);
// The rules for a source file, loading its definition on first use (error 4
// for no extension or a fifth extension).
const RuleSet* selectDefinition(std::string_view name);
// Reads a definition file, its header lines and its rules.
std::unique_ptr<RuleSet> loadDefinition(std::string_view name);
// The same from the lines of a definition file already read with readLine.
std::unique_ptr<RuleSet> loadDefinitionLines(std::string_view name,
                                             const std::vector<std::string>& lines);

// ---- body_preparation.cpp ----

// The position of the first character that is not a blank, or the length.
std::size_t firstNonBlank(std::string_view line);
// Tells a body line's class and works out what it needs once.
PreparedLine prepareBodyLine(std::string_view line);
// Prepares the rule's pattern and body lines for running.
void prepareRule(Rule& rule);
// The pieces the substitution of a line is made of, after its leading
// blanks and class character.
std::vector<EmitPiece> substitutionPieces(std::string_view line);
// The capture number of "&gt %N" from the text after its "%".
std::uint16_t typeCaptureNumber(std::string_view number);

// ---- rule_index.cpp ----

// The characters after the marker up to the first blank or "(": a statement,
// from its first non-blank character, must begin with them for the rule to
// match, since the matcher compares them one by one.
std::string_view literalPrefix(std::string_view pattern);
// Builds the index of a rule set from its rules.
void indexRules(RuleSet& rules);
// The first rule that matches the statement, with its captures; error 5 when none does.
const Rule& matchStatement(std::string_view statement, const RuleSet& rules,
                           CaptureList& captures);

// ---- statement_matcher.cpp ----

// Where a failed match gave up: the statement and pattern positions, and at
// which of the pattern's elements.
struct MatchStop {
  enum class Kind : std::uint8_t {
    compared,         // the characters at the two positions differ (either may be the end)
    captureUnended,   // the capture opening at patternAt met no delimiter; statementAt is its start
    bareParenthesis,  // the "(" at patternAt opens no capture, and the statement lacks it
  };
  Kind kind = Kind::compared;
  std::size_t statementAt = 0;  // from 0; the statement's length for its end
  std::size_t patternAt = 0;    // in the whole pattern line, marker included
};

// Matches the statement against one rule; on a match the captures are left in
// the list (element 0 is the head).
bool matchRule(std::string_view statement, std::string_view pattern, CaptureList& captures);
// The same for a loaded rule, whose pattern is prepared.
bool matchRule(std::string_view statement, const Rule& rule, CaptureList& captures);
// How far into the statement the rule's pattern got before it failed (the
// statement's length when it matches).
std::size_t matchProgress(std::string_view statement, const Rule& rule);
// Where the rule's pattern gives up on the statement; nothing when it matches.
std::optional<MatchStop> whereMatchStops(std::string_view statement, const Rule& rule);
// Works out where the pattern's captures open.
PreparedPattern preparePattern(std::string_view pattern);
