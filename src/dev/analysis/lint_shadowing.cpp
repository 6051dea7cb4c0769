// SPDX-License-Identifier: MIT
#include "dev/analysis/lint_shadowing.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"
#include "dev/analysis/lint_generated.h"

#include <algorithm>
#include <cstdint>

namespace {

// The words put into captures, one after the other.
constexpr std::string_view fillerWords[] = {"x", "y", "z", "w", "v", "u", "t", "r", "q", "p"};
constexpr std::size_t fillerCount = std::size(fillerWords);
constexpr int endOfPattern = -1;
constexpr std::size_t noCapture = SIZE_MAX;

// A pattern, after its marker, as the matcher walks it: literal text and captures.
struct PatternPiece {
  bool capture = false;  // a capture, or literal text (blanks included)
  std::string literal;   // the literal text
  bool word = false;     // "(%s...)": one word
  int delimiter = 0;     // the character after the capture's ")", or endOfPattern
};

std::vector<PatternPiece> patternPieces(std::string_view pattern) {
  std::vector<PatternPiece> pieces;
  std::size_t p = 1;
  while (p < pattern.size()) {
    if (pattern[p] == '(' && p + 1 < pattern.size() && pattern[p + 1] == '%') {
      PatternPiece capture;
      capture.capture = true;
      capture.word = p + 2 < pattern.size() && pattern[p + 2] == 's';
      const std::size_t close = pattern.find(')', p + 1);
      p = close == std::string_view::npos ? pattern.size() : close + 1;
      capture.delimiter =
          p < pattern.size() ? static_cast<unsigned char>(pattern[p]) : endOfPattern;
      pieces.push_back(std::move(capture));
      continue;
    }
    if (pieces.empty() || pieces.back().capture)
      pieces.emplace_back();
    pieces.back().literal += pattern[p++];
  }
  return pieces;
}

// A word for capture k that its delimiter does not cut short.
std::string_view fillerWord(std::size_t k, int delimiter) {
  for (std::size_t offset = 0;; ++offset) {
    std::string_view word = fillerWords[(k + offset) % fillerCount];
    if (static_cast<unsigned char>(word[0]) != delimiter)
      return word;
  }
}

// A capture can hold blanks unless it is a word capture or a blank ends it.
bool holdsSeveralWords(const PatternPiece& capture) {
  return !capture.word && capture.delimiter != ' ';
}

enum class Filling : std::uint8_t {
  compact,   // a word in each capture, right against the literal text
  spaced,    // a blank after each word that a literal character follows
  twoWords,  // two words in every capture that can hold them (or only in `only`)
  empty,     // a word in each capture but `only`, which is left empty
};

std::string buildExample(const std::vector<PatternPiece>& pieces, Filling filling,
                         std::size_t only = noCapture) {
  std::string example;
  std::size_t k = 0;
  for (const PatternPiece& piece : pieces) {
    if (!piece.capture) {
      example += piece.literal;
      continue;
    }
    if (filling == Filling::empty && only == k) {
      ++k;
      continue;
    }
    example += fillerWord(k, piece.delimiter);
    const bool twoWords = filling == Filling::twoWords && (only == noCapture || only == k);
    if (twoWords && holdsSeveralWords(piece)) {
      example += ' ';
      example += fillerWord(k + 1, piece.delimiter);
    }
    if (filling == Filling::spaced && piece.delimiter != ' ' && piece.delimiter != endOfPattern)
      example += ' ';
    ++k;
  }
  return example;
}

// Whether a source line can carry the text as one whole statement: ";" would
// cut it, and a line is at most 255 characters. A generated statement may
// hold ";", and is at most as long as zarvo keeps one.
bool canBeStatement(std::string_view text, bool generated = false) {
  if (generated)
    return text.size() <= generatedStatementLimit("!E ") &&
           text.find_first_of("\r\n") == std::string_view::npos;
  return text.size() <= maxLineLength && text.find_first_of(";\r\n") == std::string_view::npos &&
         (text.empty() || text[0] != '\x1a');
}

}  // namespace

bool isGeneratedOnly(std::string_view pattern) {
  for (const PatternPiece& piece : patternPieces(pattern))
    if (!piece.capture && piece.literal.find(';') != std::string::npos)
      return true;
  return false;
}

std::vector<std::string> exampleStatements(std::string_view pattern, bool generated) {
  const std::vector<PatternPiece> pieces = patternPieces(pattern);
  std::vector<std::string> examples;
  auto add = [&](std::string example) {
    if (canBeStatement(example, generated) &&
        std::find(examples.begin(), examples.end(), example) == examples.end())
      examples.push_back(std::move(example));
  };
  add(buildExample(pieces, Filling::compact));
  add(buildExample(pieces, Filling::spaced));
  add(buildExample(pieces, Filling::twoWords));
  std::size_t k = 0;
  for (const PatternPiece& piece : pieces)
    if (piece.capture)
      add(buildExample(pieces, Filling::twoWords, k++));
  return examples;
}

std::optional<std::string> exampleWithEmptyCapture(std::string_view pattern, std::size_t capture) {
  std::string example = buildExample(patternPieces(pattern), Filling::empty, capture - 1);
  // A statement never ends in a blank in lint's examples, as in most programs.
  if (!canBeStatement(example, isGeneratedOnly(pattern)) || (!example.empty() && example.back() == ' '))
    return std::nullopt;
  return example;
}

std::optional<std::string> exampleWithLongCapture(std::string_view pattern, std::size_t capture,
                                                  std::size_t length) {
  const std::vector<PatternPiece> pieces = patternPieces(pattern);
  const std::string compact = buildExample(pieces, Filling::compact);
  if (compact.size() >= length)
    return std::nullopt;
  std::string example;
  std::size_t k = 0;
  for (const PatternPiece& piece : pieces) {
    if (!piece.capture) {
      example += piece.literal;
      continue;
    }
    const std::string_view word = fillerWord(k, piece.delimiter);
    example += ++k == capture ? std::string(1 + length - compact.size(), word[0]) : std::string(word);
  }
  return example;
}

bool endsWithCapture(std::string_view pattern) {
  const std::vector<PatternPiece> pieces = patternPieces(pattern);
  return !pieces.empty() && pieces.back().capture;
}

std::size_t patternLiteralLength(std::string_view pattern) {
  std::size_t length = 0;
  for (const PatternPiece& piece : patternPieces(pattern))
    length += piece.literal.size();
  return length;
}

bool isCatchAll(std::string_view pattern) {
  const std::vector<PatternPiece> pieces = patternPieces(pattern);
  return pieces.size() == 1 && pieces[0].capture;
}

std::optional<std::string> generatedShape(std::string_view text) {
  // The statement starts after the character that follows the "E" and the
  // blanks after that, as the directive reads it.
  const std::size_t start = text.size() > 1 ? text.find_first_not_of(' ', 1) : std::string_view::npos;
  if (start == std::string_view::npos)
    return std::string("!");
  if (text[start] == '(')
    return std::nullopt;
  std::string shape = "!";
  constexpr std::string_view capture = "(%x)";
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] != '%') {
      shape += text[i];
      continue;
    }
    if (i + 1 == text.size())
      break;
    const char after = text[++i];
    if (after == '%') {
      shape += '%';
      continue;
    }
    if (after < '0' || after > '9')
      continue;
    if (i + 1 < text.size() && text[i + 1] == 'd')
      ++i;
    if (!shape.ends_with(capture))
      shape += capture;
  }
  return shape;
}

namespace {

// The statements the "!E" lines of a definition can generate, each line's
// text read as a pattern whose every %-form is a capture, listed by the
// literal start of that pattern.
class GeneratedShapes {
public:
  explicit GeneratedShapes(const DefinitionView& rules) {
    for (const Rule& rule : rules.rules())
      for (const std::string& line : rule.body) {
        const std::size_t first = firstNonBlank(line);
        if (line.compare(first, 2, "!E") != 0)
          continue;
        std::optional<std::string> shape = generatedShape(std::string_view(line).substr(first + 2));
        if (!shape)
          continue;
        const std::string start(literalPrefix(*shape));
        longestStart_ = std::max(longestStart_, start.size());
        std::vector<std::string>& list = byStart_[start];
        if (std::find(list.begin(), list.end(), *shape) == list.end())
          list.push_back(std::move(*shape));
      }
  }

  bool canGenerate(std::string_view statement) const {
    CaptureList captures;
    for (std::size_t length = 0; length <= longestStart_ && length <= statement.size(); ++length) {
      const auto found = byStart_.find(std::string(statement.substr(0, length)));
      if (found == byStart_.end())
        continue;
      for (const std::string& shape : found->second)
        if (matchRule(statement, shape, captures))
          return true;
    }
    return false;
  }

private:
  std::unordered_map<std::string, std::vector<std::string>> byStart_;
  std::size_t longestStart_ = 0;
};

}  // namespace

// A rule is dead when an earlier rule takes every example of it that it
// matches itself; the first such example and its taker are quoted, which is
// what a compile would choose. A catch-all that ends the file is meant to take
// only what the rules before it leave, so it is never reported. The examples
// of a rule that only generated statements reach are those an "!E" line of
// the definition can generate.
std::vector<std::optional<std::string>> lintShadowedRules(const DefinitionView& rules,
                                                          const RuleFinder& finder,
                                                          const std::vector<bool>& skipped,
                                                          std::vector<LintFinding>& findings) {
  std::vector<std::optional<std::string>> reaching(rules.rules().size());
  const GeneratedShapes shapes(rules);
  CaptureList captures;
  for (std::size_t later = 0; later < rules.rules().size(); ++later) {
    const Rule& rule = rules.rules()[later];
    const bool generated = isGeneratedOnly(rule.pattern);
    std::optional<LintFinding> dead;
    for (const std::string& example : exampleStatements(rule.pattern, generated)) {
      if (!matchRule(example, rule, captures) || (generated && !shapes.canGenerate(example)))
        continue;
      std::optional<std::size_t> taker = firstRuleTaking(finder, example, later, captures);
      if (!taker) {
        reaching[later] = example;
        dead.reset();
        break;
      }
      if (dead)
        continue;
      const Rule& earlier = rules.rules()[*taker];
      dead.emplace();
      dead->line = rule.line;
      dead->kind = LintClass::shadowedRule;
      dead->text = "rule never sees '" + example + "': the rule at line " +
                   std::to_string(earlier.line) + " ('" + earlier.pattern + "') takes it first";
      dead->example = example;
      dead->earlierLine = earlier.line;
      dead->earlierPattern = earlier.pattern;
    }
    const bool lastCatchAll = later + 1 == rules.rules().size() && isCatchAll(rule.pattern);
    if (dead && !lastCatchAll && !(later < skipped.size() && skipped[later]))
      findings.push_back(std::move(*dead));
  }
  return reaching;
}
