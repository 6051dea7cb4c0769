// SPDX-License-Identifier: MIT
#include "dev/lsp/features/definition_help.h"

#include "definitions/tool_interface.h"

#include "dev/analysis/lint_body.h"
#include "dev/analysis/lint_shadowing.h"
#include "dev/lsp/protocol/text_positions.h"

namespace {

// Skips spaces only, so a tab counts as text. The result is a view into the line and is empty for
// a blank one.
std::string_view afterBlanks(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// The pattern's N-th capture, "(%...)" as written, from 1.
std::string patternCapture(std::string_view pattern, std::size_t number) {
  // The search begins at the second character, so a "(%" that opens the pattern is not counted.
  std::size_t at = 1;
  for (std::size_t k = 1;; ++k) {
    at = pattern.find("(%", at);
    if (at == std::string_view::npos)
      return {};
    const std::size_t close = pattern.find(')', at + 1);
    // A capture without its ")" runs to the end of the pattern.
    const std::size_t end = close == std::string_view::npos ? pattern.size() : close + 1;
    if (k == number) {
      std::string capture(pattern.substr(at, end - at));
      if (end < pattern.size())
        capture += "`, ended by `" + std::string(1, pattern[end]);
      else
        capture += "`, at the end of the statement";
      return capture;
    }
    at = end;
  }
}

std::string wordFor(std::size_t number) {
  // Nine different words, one for each digit from 1 to 9, so two captures of a statement never
  // look alike. Number 1 gives index 9 % 9 = 0, "x", and 9 gives 17 % 9 = 8, "q". The remainder
  // keeps larger numbers inside the table: 10 is "x" again.
  constexpr std::string_view words[] = {"x", "y", "z", "w", "v", "u", "t", "r", "q"};
  return std::string(words[(number + 8) % 9]);
}

}  // namespace

std::string bodyLineHelp(std::string_view line) {
  const BodyForm form = classifyBodyLine(line);
  // Hover has always called a "#" line one of no class; it keeps saying so.
  return std::string(bodyFormEntry(form == BodyForm::comment ? BodyForm::noClass : form).help);
}

std::string captureHelp(std::string_view bodyLine, std::size_t column, std::string_view pattern) {
  // Find the "%" reference that holds the column, reading pairs from the left.
  for (std::size_t i = 0; i + 1 < bodyLine.size(); ++i) {
    if (bodyLine[i] != '%')
      continue;
    const char next = bodyLine[i + 1];
    const bool sizeForm = i + 2 < bodyLine.size() && bodyLine[i + 2] == 'd';
    // At i = 4, "%1d" holds columns 4 to 6 and ends at 7, while "%1" and "%%" hold 4 and 5. The
    // "d" counts only after a digit.
    const std::size_t end = i + (next >= '0' && next <= '9' && sizeForm ? 3 : 2);
    if (column < i || column >= end) {
      // The loop's own step then lands on end. Skipping the whole pair matters: in "%%1" the
      // second "%" must not be read as the start of "%1".
      i = end - 1;
      continue;
    }
    if (next == '%')
      return "`%%`: a `%` sign.";
    // The column is on a "%" that begins no known reference, so there is nothing to tell.
    if (next < '0' || next > '9')
      return {};
    if (next == '0')
      return sizeForm ? "`%0d`: the current register followed by `d`."
                      : "`%0`: the current register, `ax` or `bx`.";
    const std::size_t number = static_cast<std::size_t>(next - '0');
    const std::string capture = patternCapture(pattern, number);
    std::string help = "`%" + std::string(1, next) + "`: ";
    if (capture.empty())
      help += "no capture of the pattern (" + std::to_string(patternCaptureCount(pattern)) +
              " captures): a capture that `&g` appends, or the empty text.";
    else
      help += "capture " + std::to_string(number) + " of the pattern, `" + capture + "`.";
    if (sizeForm)
      help += "\nIn the size form, the size keyword of its type.";
    return help;
  }
  return {};
}

namespace {

// Keeps the order of report.rules, so an index that firstTaking returns is also an index into the
// report. patternHelp and ruleTaking rely on this.
std::vector<std::string> patternsOf(const DefinitionReport& report) {
  std::vector<std::string> patterns;
  for (const OutlineRule& rule : report.rules)
    patterns.push_back(rule.pattern);
  return patterns;
}

}  // namespace

std::string patternHelp(const DefinitionReport& report, const OutlineRule& rule) {
  std::string help = "Takes statements such as:";
  const PatternRules rules(patternsOf(report));
  CaptureList captures;
  std::string takenEarlier;
  for (const std::string& example : exampleStatements(rule.pattern)) {
    // An example that the rule's own pattern does not match is dropped, and the help shows only
    // statements it can take.
    if (!matchRule(example, rule.pattern, captures))
      continue;
    help += "\n    " + example;
    const std::optional<std::size_t> taker = rules.firstTaking(example);
    // The first taker is often the rule itself; only one on an earlier line hides this rule from
    // the example.
    if (!taker || report.rules[*taker].line >= rule.line)
      continue;
    const OutlineRule& earlier = report.rules[*taker];
    takenEarlier += "\n    '" + example + "': line " + std::to_string(earlier.line) + " `" +
                    earlier.pattern + "`";
  }
  if (!takenEarlier.empty())
    help += "\n\nEarlier rules take some of them first:" + takenEarlier;
  return help;
}

std::vector<CompletionItem> completionItems(std::string_view line, std::uint32_t lineNumber,
                                            std::uint32_t column, PositionEncoding encoding) {
  std::vector<CompletionItem> items;
  const std::size_t first = line.find_first_not_of(' ');
  // Nothing is offered until the first character that is not a space is one of the two signs.
  if (first == std::string_view::npos || (line[first] != '!' && line[first] != '&'))
    return items;
  // The edit replaces the text from the sign to the cursor, as the label brings its own sign and
  // would double the typed one. Columns are counted in the client's encoding.
  const std::uint32_t start = columnsOf(line.substr(0, first), encoding);
  for (const BodyFormEntry& form : bodyFormTable()) {
    if (form.insert.empty() || form.written[0] != line[first])
      continue;
    const std::string label = std::string(1, form.written[0]) + std::string(form.insert);
    const std::string written(form.written);
    items.push_back({label, written, std::string(form.help), written,
                     {{lineNumber, start}, {lineNumber, column}}, label});
  }
  return items;
}

std::optional<std::string> generatedStatement(std::string_view bodyLine) {
  const std::string_view text = afterBlanks(bodyLine);
  if (!text.starts_with("!E"))
    return std::nullopt;
  std::string_view operand = text.substr(2);
  // One space after "!E" is a separator; further ones belong to the statement.
  if (operand.starts_with(' '))
    operand.remove_prefix(1);
  std::string statement;
  for (std::size_t i = 0; i < operand.size(); ++i) {
    // A "%" at the very end has no character after it and stays as it is.
    if (operand[i] != '%' || i + 1 == operand.size()) {
      statement += operand[i];
      continue;
    }
    // Takes the character after "%" as well, so "!E %1 = %2 %% 2" becomes "x = y % 2". Any
    // character but a digit stands for itself.
    const char next = operand[++i];
    if (next == '0')
      statement += "ax";
    else if (next >= '1' && next <= '9')
      statement += wordFor(static_cast<std::size_t>(next - '0'));
    else
      statement += next;
  }
  // Tested on the finished statement, after the references have been replaced.
  if (statement.starts_with('('))
    return std::nullopt;
  return statement;
}

const OutlineRule* ruleTaking(const DefinitionReport& report, std::string_view statement) {
  // The rules are prepared anew at each call. The pointer returned is into the report and must not
  // outlive it.
  const std::optional<std::size_t> taker = PatternRules(patternsOf(report)).firstTaking(statement);
  return taker ? &report.rules[*taker] : nullptr;
}
