#include "dev/dev.h"

#include <algorithm>
#include <cstdint>

namespace {

// The words put into captures, one after the other.
constexpr std::string_view fillerWords[] = {"x", "y", "z", "w", "v", "u", "t", "r", "q", "p"};
constexpr std::size_t fillerCount = std::size(fillerWords);
constexpr int endOfPattern = -1;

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
};

std::string buildExample(const std::vector<PatternPiece>& pieces, Filling filling,
                         std::size_t only = SIZE_MAX) {
  std::string example;
  std::size_t k = 0;
  for (const PatternPiece& piece : pieces) {
    if (!piece.capture) {
      example += piece.literal;
      continue;
    }
    example += fillerWord(k, piece.delimiter);
    const bool twoWords = filling == Filling::twoWords && (only == SIZE_MAX || only == k);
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
// cut it, and a line is at most 255 characters.
bool canBeStatement(std::string_view text) {
  return text.size() <= maxLineLength && text.find_first_of(";\r\n") == std::string_view::npos &&
         (text.empty() || text[0] != '\x1a');
}

// The characters after the marker up to the first blank or "(": a statement
// the pattern matches starts with them, as the match compares them first.
std::string_view literalPrefix(std::string_view pattern) {
  const std::size_t end = pattern.find_first_of(" (", 1);
  return pattern.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

}  // namespace

std::vector<std::string> exampleStatements(std::string_view pattern) {
  const std::vector<PatternPiece> pieces = patternPieces(pattern);
  std::vector<std::string> examples;
  auto add = [&](std::string example) {
    if (canBeStatement(example) &&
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

// An example counts only when the rule itself takes it, among the earlier
// rules the first that takes it is the one a compile would choose.
void lintShadowedRules(const RuleSet& rules, const std::vector<bool>& skipped,
                       std::vector<LintFinding>& findings) {
  std::vector<std::string_view> prefixes;
  for (const Rule& rule : rules.rules)
    prefixes.push_back(literalPrefix(rule.pattern));
  CaptureList captures;
  for (std::size_t later = 0; later < rules.rules.size(); ++later) {
    if (later < skipped.size() && skipped[later])
      continue;
    const Rule& rule = rules.rules[later];
    bool found = false;
    for (const std::string& example : exampleStatements(rule.pattern)) {
      if (!matchRule(example, rule.pattern, captures))
        continue;
      for (std::size_t earlier = 0; earlier < later && !found; ++earlier) {
        const Rule& taker = rules.rules[earlier];
        if (!example.starts_with(prefixes[earlier]) || !matchRule(example, taker.pattern, captures))
          continue;
        LintFinding finding;
        finding.line = rule.line;
        finding.kind = LintClass::shadowedRule;
        finding.text = "rule never sees '" + example + "': the rule at line " +
                       std::to_string(taker.line) + " ('" + taker.pattern + "') takes it first";
        finding.example = example;
        finding.earlierLine = taker.line;
        finding.earlierPattern = taker.pattern;
        findings.push_back(std::move(finding));
        found = true;
      }
      if (found)
        break;
    }
  }
}
