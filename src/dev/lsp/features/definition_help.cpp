// SPDX-License-Identifier: MIT
#include "dev/lsp/features/definition_help.h"

#include "definitions/definitions.h"
#include "dev/analysis/analysis.h"
#include "dev/lsp/protocol/text_positions.h"

namespace {

// One directive or control command: how it is written and what it does.
struct BodyForm {
  const char* written;  // as it begins a body line, class character included
  const char* insert;   // what completion puts after the class character
  const char* help;
};

// Longer forms first, so "&gj" is found before "&g".
constexpr BodyForm bodyForms[] = {
    {"!a", "a %1 %2", "`!a NAME TYPE`: declares variable NAME of type TYPE (`_word` means `word`)."},
    {"!d", "d %1 %2", "`!d NAME TYPE`: declares type NAME as another name for TYPE."},
    {"!s", "s %1", "`!s %N`: removes the double quotes from capture N (`\"lib.peb\"` becomes `lib.peb`)."},
    {"!i", "i %1", "`!i %N`: compiles the file that capture N names in place, with its own definition."},
    {"!\"", "\" %1",
     "`!\" %N`: moves every `\"string\"` of capture N to the data stream as `$sN$: db \"string\", "
     "\"$\"`,\ndeclares `$sN$` as a `dword` variable and puts the label in the capture."},
    {"!v", "v %2 \"n:t,\"",
     "`!v %N \"FORMAT\"`: the procedure frame of the variable declared last: a `%define .NAME bp+N` "
     "line per parameter\nand `%define .retSpc N`."},
    {"!c", "c1 %2 \"n,\"",
     "`!cP %N \"FORMAT\"`: a call of the procedure that capture P names: pushes each argument by "
     "its size."},
    {"!e", "e %2",
     "`!e %N`: an expression: each parenthesised group becomes a statement matched against the "
     "rules,\ninnermost first, with `%0` standing for `ax` or `bx`."},
    {"!E", "E %2",
     "`!E %N`: like `!e` when the text starts with `(`; otherwise runs the text as one statement."},
    {"&gj", "gj", "`&gj`: appends the innermost open label as a capture (its size form is `word`)."},
    {"&gt", "gt %1", "`&gt %N`: appends the size keyword of the type of the variable capture N names."},
    {"&ij", "ij", "`&ij`: the condition holds when no label is open."},
    {"&in", "in %2", "`&in %N`: the condition holds when capture N is empty or blank."},
    {"&u", "u", "`&u`: opens a new generated label (`$l1$`, `$l2$`, ...) on the label stack."},
    {"&o", "o", "`&o`: places the innermost open label (`$l1$:`) in the code stream and closes it."},
    {"&l", "l", "`&l`: turns the condition round."},
    {"&+", "+ ", "`&+ TEXT`: an emit line that writes only while the condition holds."},
    {"&e", "e", "`&e`: ends the condition."},
};

constexpr const char* emitHelp =
    "`+TEXT`: writes TEXT after substituting `%1`..`%9` (captures), `%0` (the register),\n"
    "`%Nd` (the size keyword of capture N's type) and `%%`; to the code stream in a `!` rule, "
    "the data stream in an `@` rule.";
constexpr const char* typedEmitHelp =
    "`_TEXT`: like `+`, but puts `_` before every capture that is not a size keyword.";

std::string_view afterBlanks(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// The pattern's N-th capture, "(%...)" as written, from 1.
std::string patternCapture(std::string_view pattern, std::size_t number) {
  std::size_t at = 1;
  for (std::size_t k = 1;; ++k) {
    at = pattern.find("(%", at);
    if (at == std::string_view::npos)
      return {};
    const std::size_t close = pattern.find(')', at + 1);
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
  constexpr std::string_view words[] = {"x", "y", "z", "w", "v", "u", "t", "r", "q"};
  return std::string(words[(number + 8) % 9]);
}

}  // namespace

std::string bodyLineHelp(std::string_view line) {
  const std::string_view text = afterBlanks(line);
  if (text.empty())
    return {};
  if (text[0] == '+')
    return emitHelp;
  if (text[0] == '_')
    return typedEmitHelp;
  for (const BodyForm& form : bodyForms)
    if (text.starts_with(form.written))
      return form.help;
  if (text[0] == '!')
    return "An unknown directive: the line does nothing.";
  if (text[0] == '&')
    return "An unknown control command: the line does nothing.";
  return "A line of no class (it begins with none of `+ _ ! &`): the line does nothing.";
}

std::string captureHelp(std::string_view bodyLine, std::size_t column, std::string_view pattern) {
  // Find the "%" reference that holds the column, reading pairs from the left.
  for (std::size_t i = 0; i + 1 < bodyLine.size(); ++i) {
    if (bodyLine[i] != '%')
      continue;
    const char next = bodyLine[i + 1];
    const bool sizeForm = i + 2 < bodyLine.size() && bodyLine[i + 2] == 'd';
    const std::size_t end = i + (next >= '0' && next <= '9' && sizeForm ? 3 : 2);
    if (column < i || column >= end) {
      i = end - 1;
      continue;
    }
    if (next == '%')
      return "`%%`: a `%` sign.";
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

std::string patternHelp(const DefinitionReport& report, const OutlineRule& rule) {
  std::string help = "Takes statements such as:";
  CaptureList captures;
  std::string takenEarlier;
  for (const std::string& example : exampleStatements(rule.pattern)) {
    if (!matchRule(example, rule.pattern, captures))
      continue;
    help += "\n    " + example;
    for (const OutlineRule& earlier : report.rules) {
      if (earlier.line >= rule.line)
        break;
      if (!matchRule(example, earlier.pattern, captures))
        continue;
      takenEarlier += "\n    '" + example + "': line " + std::to_string(earlier.line) + " `" +
                      earlier.pattern + "`";
      break;
    }
  }
  if (!takenEarlier.empty())
    help += "\n\nEarlier rules take some of them first:" + takenEarlier;
  return help;
}

std::vector<CompletionItem> completionItems(std::string_view line, std::uint32_t lineNumber,
                                            std::uint32_t column, PositionEncoding encoding) {
  std::vector<CompletionItem> items;
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos || (line[first] != '!' && line[first] != '&'))
    return items;
  const std::uint32_t start = columnsOf(line.substr(0, first), encoding);
  for (const BodyForm& form : bodyForms) {
    if (form.written[0] != line[first])
      continue;
    const std::string label = std::string(1, form.written[0]) + form.insert;
    items.push_back({label, form.written, form.help, form.written,
                     {{lineNumber, start}, {lineNumber, column}}, label, CompletionKind::snippet, false, {}});
  }
  return items;
}

std::optional<std::string> generatedStatement(std::string_view bodyLine) {
  const std::string_view text = afterBlanks(bodyLine);
  if (!text.starts_with("!E"))
    return std::nullopt;
  std::string_view operand = text.substr(2);
  if (operand.starts_with(' '))
    operand.remove_prefix(1);
  std::string statement;
  for (std::size_t i = 0; i < operand.size(); ++i) {
    if (operand[i] != '%' || i + 1 == operand.size()) {
      statement += operand[i];
      continue;
    }
    const char next = operand[++i];
    if (next == '0')
      statement += "ax";
    else if (next >= '1' && next <= '9')
      statement += wordFor(static_cast<std::size_t>(next - '0'));
    else
      statement += next;
  }
  if (statement.starts_with('('))
    return std::nullopt;
  return statement;
}

const OutlineRule* ruleTaking(const DefinitionReport& report, std::string_view statement) {
  CaptureList captures;
  for (const OutlineRule& rule : report.rules)
    if (matchRule(statement, rule.pattern, captures))
      return &rule;
  return nullptr;
}
