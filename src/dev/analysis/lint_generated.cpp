// SPDX-License-Identifier: MIT
#include "dev/analysis/lint_generated.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"
#include "dev/analysis/lint_body.h"
#include "dev/analysis/lint_reach.h"
#include "dev/analysis/lint_shadowing.h"

#include <algorithm>

namespace {

// The longest substituted text: the directive's text after its "!" is cut to it.
constexpr std::size_t maxSubstitutedLength = 254;

// What a statement's captures hold when the body reaches line `upTo`: those
// of the match, then what the "&g" lines append ("&gj" a label of type word,
// "&gt" a size keyword) and what "!s" leaves of a value without quotes.
CaptureList capturesAtLine(const Rule& rule, const CaptureList& matched, std::size_t upTo) {
  CaptureList captures;
  for (const Capture& capture : matched)
    captures.push_back(Capture{capture.name, CaptureText(std::string(capture.value.view()))});
  for (std::size_t i = 0; i < upTo; ++i) {
    const std::string& line = rule.body[i];
    const std::string_view text = std::string_view(line).substr(firstNonBlank(line));
    const BodyForm form = classifyBodyLine(text);
    if (form == BodyForm::appendLabel)
      captures.push_back(Capture{"word", CaptureText("$l1$")});
    else if (form == BodyForm::appendTypeSize)
      captures.push_back(Capture{"", CaptureText("word")});
    if (form != BodyForm::stripQuotes)
      continue;
    const std::size_t percent = text.find('%');
    if (percent == std::string_view::npos)
      continue;
    const std::uint16_t number = textToNumber(text.substr(percent + 1));
    if (number > 0 && number < captures.size() &&
        captures[number].value.view().find('"') == std::string_view::npos)
      captures[number].value = std::string();
  }
  return captures;
}

// One way of filling the rule's captures: a statement that reaches the rule,
// and the capture it leaves empty (0: none).
struct Filling {
  std::string example;
  std::size_t emptyCapture = 0;
  bool words = false;  // the captures as the reaching example fills them, with words
};

bool refersToCaptures(std::string_view line) {
  for (std::size_t i = line.find('%'); i != std::string_view::npos && i + 1 < line.size();
       i = line.find('%', i + 2))
    if (line[i + 1] >= '1' && line[i + 1] <= '9')
      return true;
  return false;
}

// A line without captures generates the same statement for every statement.
// Otherwise the captures hold words, and then each capture the line names is
// left empty in turn, as the end of a list or an optional part leaves it.
std::vector<Filling> fillings(const DefinitionView& rules, const RuleFinder& finder, std::size_t index,
                              const std::string& reaching, std::string_view line) {
  if (!refersToCaptures(line))
    return {{reaching, 0, false}};
  const Rule& rule = rules.rules()[index];
  std::vector<Filling> result{{reaching, 0, true}};
  CaptureList captures;
  for (std::size_t number : referencedCaptures(line, patternCaptureCount(rule.pattern))) {
    std::optional<std::string> example = exampleWithEmptyCapture(rule.pattern, number);
    if (example && firstRuleTaking(finder, *example, index + 1, captures) == index)
      result.push_back({std::move(*example), number, false});
  }
  return result;
}

// The literal text an "!E" line's statement starts with: up to the first
// blank, "(" or capture reference.
std::string_view literalStartOfLine(std::string_view line) {
  const std::size_t bang = firstNonBlank(line);
  std::size_t start = bang + 3 < line.size() ? line.find_first_not_of(' ', bang + 3) : line.size();
  if (start == std::string_view::npos)
    start = line.size();
  const std::size_t end = std::min(line.size(), line.find_first_of(" (%", start));
  return line.substr(start, end - start);
}

// Whether some rule's pattern, after its marker, begins with the text.
bool someRuleBeginsWith(const DefinitionView& rules, std::string_view start) {
  for (const Rule& rule : rules.rules())
    if (std::string_view(rule.pattern).substr(1).starts_with(start))
      return true;
  return false;
}

// Whether some rule's literal start begins with the statement's: the
// statement was meant for those rules (".params " for "!.params" and
// "!.params(%v): (%t)").
bool meantForSomeRules(const DefinitionView& rules, std::string_view statement) {
  std::size_t end = 0;
  while (end < statement.size() && statement[end] != ' ' && statement[end] != '(')
    ++end;
  const std::string_view start = statement.substr(0, end);
  return !start.empty() && someRuleBeginsWith(rules, start);
}

// The family a literal start names: its leading marks (characters other
// than letters and digits) and the letters and digits right after them.
// ";n|0" and ";n" are of the family ";n", ";num" of ";num", ";u<" of ";u".
std::string_view familyName(std::string_view start) {
  auto isWordCharacter = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  std::size_t end = 0;
  while (end < start.size() && !isWordCharacter(start[end]))
    ++end;
  while (end < start.size() && isWordCharacter(start[end]))
    ++end;
  return start.substr(0, end);
}

// The family of every statement an "!E" line generates: the family name of
// its literal start, when the name ends before the text does or a blank or
// the end of the line follows it; none when a capture's value may run on
// into the name (";n%1"), or the line starts with a capture.
std::string lineFamily(std::string_view text) {
  const std::optional<std::string> shape = generatedShape(text);
  if (!shape)
    return std::string();
  const std::string_view start = literalPrefix(*shape);
  const std::string_view name = familyName(start);
  const std::size_t after = 1 + start.size();
  if (name.size() < start.size() || after == shape->size() || (*shape)[after] == ' ')
    return std::string(name);
  return std::string();
}

// The statement the line generates for the filling: as the engine makes it
// where the lines above it act, with lint's own substitution otherwise (and
// where lint cannot follow them); none when a line above it, or its own
// substitution, stops the compile for that statement, or it is an expression.
std::optional<std::string> generatedFor(const DefinitionView& rules, std::size_t index,
                                        const Filling& filling, std::size_t line) {
  const Rule& rule = rules.rules()[index];
  CaptureList matched;
  if (!matchRule(filling.example, rule, matched))
    return std::nullopt;
  std::optional<std::string> text;
  if (linesAboveAct(rule, line)) {
    const BodyReach reach = reachBodyLine(rules, rule, filling.example, line);
    if (reach.outcome == BodyReach::Outcome::stops ||
        (reach.outcome == BodyReach::Outcome::reaches && reach.substitutionStops))
      return std::nullopt;
    if (reach.outcome == BodyReach::Outcome::reaches)
      text = reach.generated;
  }
  if (!text)
    text = substituted(rule.body[line], capturesAtLine(rule, matched, line));
  if (!text)
    return std::nullopt;
  return evaluatedStatement(*text);
}

// What is wrong with the statement the line generates, which `taker` takes
// first (none: no rule), or nothing.
std::optional<std::string> unmatchedProblem(const DefinitionView& rules, std::size_t index,
                                            const Filling& filling, std::size_t line,
                                            const std::string& statement,
                                            std::optional<std::size_t> taker) {
  const Rule& rule = rules.rules()[index];
  // Words prove nothing where rules for the statement exist, since lint cannot
  // know what a capture is meant to hold; where none begins with the line's
  // own text, the rule the line hands on to is missing or misspelt.
  if (filling.words) {
    const std::string_view start = literalStartOfLine(rule.body[line]);
    if (start.empty() || someRuleBeginsWith(rules, start))
      return std::nullopt;
  }
  const bool meant = filling.words || meantForSomeRules(rules, statement);
  if (filling.emptyCapture != 0 && !meant)
    return std::nullopt;
  if (!taker)
    return std::string("which no rule takes: error 5");
  const Rule& last = rules.rules().back();
  if (!meant || *taker + 1 != rules.rules().size() || *taker == index || !isCatchAll(last.pattern))
    return std::nullopt;
  return "which only the catch-all at line " + std::to_string(last.line) + " ('" + last.pattern +
         "') takes";
}

// A language stops a compile with its own reason by generating ";!" and the
// reason, which no rule takes: never reported.
bool isOwnError(std::string_view statement) { return statement.starts_with(";!"); }

std::string forFilling(const Filling& filling) {
  return "'" + filling.example + "'" +
         (filling.emptyCapture == 0 ? std::string()
                                    : " (%" + std::to_string(filling.emptyCapture) + " empty)");
}

}  // namespace

// The substitution of a directive line, from the pieces the engine cuts it
// into, with "ax" for the register and a size form known only for the "word"
// of an "&gj" label; none for another size form, which may stop the compile.
std::optional<std::string> substituted(std::string_view line, const CaptureList& captures, bool cut) {
  std::string result;
  for (const EmitPiece& piece : substitutionPieces(line)) {
    const Capture* capture =
        piece.capture > 0 && piece.capture < captures.size() ? &captures[piece.capture] : nullptr;
    switch (piece.kind) {
    case EmitPiece::Kind::text:
      result += piece.text;
      break;
    case EmitPiece::Kind::registerName:
      result += "ax";
      break;
    case EmitPiece::Kind::captureValue:
      if (capture != nullptr)
        result += capture->value.view();
      break;
    case EmitPiece::Kind::captureSize:
      if (capture == nullptr || capture->name != "word")
        return std::nullopt;
      result += "word";
      break;
    }
  }
  return cut ? result.substr(0, maxSubstitutedLength) : result;
}

// The capture numbers 1 to 9 that a line refers to with %N.
std::vector<std::size_t> referencedCaptures(std::string_view line, std::size_t patternCaptures) {
  std::vector<std::size_t> numbers;
  for (std::size_t i = line.find('%'); i != std::string_view::npos && i + 1 < line.size();
       i = line.find('%', i + 2)) {
    const char c = line[i + 1];
    if (c == '%')
      continue;
    const std::size_t number = c >= '1' && c <= '9' ? static_cast<std::size_t>(c - '0') : 0;
    if (number > 0 && number <= patternCaptures &&
        std::find(numbers.begin(), numbers.end(), number) == numbers.end())
      numbers.push_back(number);
  }
  return numbers;
}

std::size_t generatedStatementLimit(std::string_view line) {
  const std::size_t first = firstNonBlank(line);
  // The directive's text after its "!", "E" first, as the engine substitutes it.
  const std::string_view text = first + 1 < line.size() ? line.substr(first + 1) : std::string_view();
  std::size_t start = text.size() > 2 ? text.find_first_not_of(' ', 2) : std::string_view::npos;
  if (start == std::string_view::npos)
    start = 2;
  return start < maxSubstitutedLength ? maxSubstitutedLength - start : 0;
}

std::optional<std::string> evaluatedStatement(const std::string& text) {
  const std::size_t start = text.size() > 2 ? text.find_first_not_of(' ', 2) : std::string::npos;
  if (start == std::string::npos)
    return std::string();
  if (text[start] == '(')
    return std::nullopt;
  return text.substr(start);
}

std::vector<HandOnLine> reachedHandOnLines(const DefinitionView& rules,
                                           const std::vector<std::optional<std::string>>& reaching,
                                           const std::vector<bool>& skipped) {
  std::vector<HandOnLine> lines;
  for (std::size_t index = 0; index < rules.rules().size(); ++index) {
    if (!reaching[index] || (index < skipped.size() && skipped[index]))
      continue;
    const Rule& rule = rules.rules()[index];
    for (std::size_t line = 0; line < rule.body.size(); ++line) {
      const std::size_t first = firstNonBlank(rule.body[line]);
      if (rule.body[line].compare(first, 2, "!E") == 0)
        lines.push_back({index, line, first});
    }
  }
  return lines;
}

void lintGeneratedStatements(const DefinitionView& rules, const RuleFinder& finder,
                             const std::vector<std::optional<std::string>>& reaching,
                             const std::vector<bool>& skipped,
                             std::vector<LintFinding>& findings) {
  CaptureList captures;
  for (const HandOnLine& at : reachedHandOnLines(rules, reaching, skipped)) {
    const std::size_t index = at.rule;
    const std::size_t line = at.line;
    const std::size_t first = at.first;
    const Rule& rule = rules.rules()[index];
    const std::string& text = rule.body[line];
    const std::string family = lineFamily(std::string_view(text).substr(first + 2));
    for (const Filling& filling : fillings(rules, finder, index, *reaching[index], text)) {
      const std::optional<std::string> generated = generatedFor(rules, index, filling, line);
      if (!generated || isOwnError(*generated))
        continue;
      const std::optional<std::size_t> taker =
          firstRuleTaking(finder, *generated, rules.rules().size(), captures);
      LintFinding finding;
      finding.line = rule.line + 1 + static_cast<std::uint32_t>(line);
      finding.example = filling.example;
      finding.generated = *generated;
      const std::string said =
          "'" + text.substr(first) + "' generates '" + *generated + "' for " + forFilling(filling);
      const Rule* other = taker ? &rules.rules()[*taker] : nullptr;
      const std::string otherFamily =
          other != nullptr ? std::string(familyName(literalPrefix(other->pattern))) : "";
      if (!family.empty() && !otherFamily.empty() && otherFamily != family) {
        finding.kind = LintClass::helperCollision;
        finding.text = said + ", a statement of the '" + family + "' family, which the rule at line " +
                       std::to_string(other->line) + " ('" + other->pattern + "') of the '" +
                       otherFamily + "' family takes first";
        finding.earlierLine = other->line;
        finding.earlierPattern = other->pattern;
        findings.push_back(std::move(finding));
        break;
      }
      const std::optional<std::string> problem =
          unmatchedProblem(rules, index, filling, line, *generated, taker);
      if (!problem)
        continue;
      finding.kind = LintClass::generatedUnmatched;
      finding.text = said + ", " + *problem;
      findings.push_back(std::move(finding));
      break;
    }
  }
}

void lintEmptyStatement(const DefinitionView& rules, const RuleFinder& finder, std::uint32_t rulesStart,
                        std::vector<LintFinding>& findings) {
  if (rules.rules().empty())
    return;
  CaptureList captures;
  const std::optional<std::size_t> taker =
      firstRuleTaking(finder, std::string_view(), rules.rules().size(), captures);
  LintFinding finding;
  finding.kind = LintClass::emptyStatement;
  if (!taker) {
    finding.line = rulesStart;
    finding.text = "no rule takes the empty statement, so every empty line of a program is "
                   "error 5; put an empty rule ('!' and '!') first";
    findings.push_back(std::move(finding));
    return;
  }
  const Rule& rule = rules.rules()[*taker];
  const char marker = rule.pattern[0];
  if ((marker != '!' && marker != '@') ||
      std::none_of(rule.body.begin(), rule.body.end(), isEmitLine))
    return;
  finding.line = rule.line;
  finding.text = "the empty statement goes to this rule ('" + rule.pattern +
                 "'), whose emit lines then write code for every empty line of a program; put "
                 "an empty rule ('!' and '!') first";
  findings.push_back(std::move(finding));
}
