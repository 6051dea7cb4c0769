// SPDX-License-Identifier: MIT
#include "dev/analysis/lint_body.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"
#include "dev/analysis/lint_evaluation.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// What the rule's body has made so far: the pattern's captures and those the
// "&g" lines above the current line append.
struct CaptureCount {
  std::size_t pattern = 0;   // made by the matcher
  std::size_t appended = 0;  // by "&gj" and "&gt" lines before this one

  std::size_t total() const { return pattern + appended; }
  std::string described() const {
    std::string text = "the pattern makes ";
    text += pattern == 0   ? std::string("no captures")
            : pattern == 1 ? std::string("1 capture")
                           : std::to_string(pattern) + " captures";
    if (appended > 0)
      text += " and the &g lines above add " + std::to_string(appended);
    return text;
  }
};

// One body line being looked at, with where its findings go.
struct BodyLine {
  std::string_view text;     // the line as read
  std::size_t first = 0;     // its first non-blank character
  std::uint32_t number = 0;  // its line number
  std::vector<LintFinding>* findings;

  void report(LintClass kind, std::string what) const {
    LintFinding finding;
    finding.line = number;
    finding.kind = kind;
    finding.text = std::move(what);
    // One line can hold the same mistake twice; once is enough to say.
    for (const LintFinding& earlier : *findings)
      if (earlier.line == finding.line && earlier.text == finding.text)
        return;
    findings->push_back(std::move(finding));
  }
  char at(std::size_t offset) const {
    return first + offset < text.size() ? text[first + offset] : '\0';
  }
};

// The character as text; none for the end of the line.
std::string characterText(char c) { return c == '\0' ? std::string() : std::string(1, c); }

// + TEXT, _ TEXT, &+ TEXT: a "%" starts %%, %0, %N or %Nd; anything else
// after it is a capture that does not exist, which is no percent sign.
void checkPercentForms(const BodyLine& line, std::size_t from) {
  const std::string_view text = line.text;
  for (std::size_t i = text.find('%', from); i != std::string_view::npos; i = text.find('%', i)) {
    if (i + 1 == text.size()) {
      line.report(LintClass::percentForm,
                  "'%' at the end of the line writes nothing; write '%%' for '%'");
      return;
    }
    const char c = text[i + 1];
    if (c == '%' || (c >= '0' && c <= '9')) {
      i += 2;
      continue;
    }
    if (i + 2 < text.size() && text[i + 2] == 'd')
      line.report(LintClass::percentForm, "'" + std::string(text.substr(i, 3)) +
                                              "' is the type size of capture 0, error 7 when "
                                              "the line runs; write '%%' for '%'");
    else
      line.report(LintClass::percentForm, "'" + std::string(text.substr(i, 2)) +
                                              "' is capture 0's text, not a percent sign; "
                                              "write '%%' for '%'");
    i += 2;
  }
}

// %N and %Nd in a line that is substituted: the capture must exist.
void checkCaptureReferences(const BodyLine& line, std::size_t from, const CaptureCount& count) {
  const std::string_view text = line.text;
  for (std::size_t i = text.find('%', from); i != std::string_view::npos && i + 1 < text.size();
       i = text.find('%', i)) {
    const char c = text[i + 1];
    i += 2;
    if (c < '1' || c > '9' || static_cast<std::size_t>(c - '0') <= count.total())
      continue;
    const std::string reference = std::string("%") + c;
    if (i < text.size() && text[i] == 'd')
      line.report(LintClass::captureNumber, reference + "d: " + count.described() + "; capture " +
                                                c + " has no type, so " + reference +
                                                "d is always error 7");
    else
      line.report(LintClass::captureNumber,
                  reference + ": " + count.described() + "; " + reference + " is always empty");
  }
}

// !s %N, !" %N and &gt %N read the number after their "%" with nothing after
// it; `effect` says what the line does when it names no capture.
void checkNumberedCapture(const BodyLine& line, std::size_t percent, const CaptureCount& count,
                          std::string_view effect) {
  const std::string_view number = line.text.substr(percent + 1);
  const std::uint16_t capture = textToNumber(number);
  if (capture == 0) {
    line.report(LintClass::captureNumber, "'%" + std::string(number) +
                                              "' names no capture: the number must end the "
                                              "line, so " +
                                              std::string(effect));
    return;
  }
  if (capture > count.total())
    line.report(LintClass::captureNumber, "%" + std::to_string(capture) + ": " + count.described() +
                                              "; " + std::string(effect));
}

// "!s %N" and "&gt %N" read the capture number after the line's first "%".
void checkPercentOperand(const BodyLine& line, const CaptureCount& count,
                         std::string_view withoutPercent, std::string_view effect) {
  const std::size_t percent = line.text.find('%', line.first);
  if (percent == std::string_view::npos)
    line.report(LintClass::captureNumber, std::string(withoutPercent));
  else
    checkNumberedCapture(line, percent, count, effect);
}

// !cN ...: the digit right after "c" names the capture holding the procedure.
void checkCallCapture(const BodyLine& line, const CaptureCount& count) {
  const char digit = line.at(2);
  if (digit == '%')
    return;
  const std::string call = "'!c" + characterText(digit) + "'";
  if (digit >= '1' && digit <= '9' && static_cast<std::size_t>(digit - '0') <= count.total())
    return;
  if (digit >= '1' && digit <= '9')
    line.report(LintClass::captureNumber, call + " takes the procedure's name from capture " +
                                              digit + ": " + count.described() +
                                              "; the name is always empty (error 7)");
  else
    line.report(LintClass::captureNumber,
                call +
                    " takes the procedure's name from the character after 'c', which names "
                    "no capture; the name is always empty (error 7)");
}

std::string controlCommandText(const BodyLine& line) {
  const std::size_t end = line.text.find(' ', line.first);
  return std::string(line.text.substr(
      line.first, end == std::string_view::npos ? std::string_view::npos : end - line.first));
}

// The directives of the table by their letter, a small one before its
// capital, and the one of no letter last.
std::string directiveList() {
  std::vector<std::string_view> written;
  for (const BodyFormEntry& form : bodyFormTable())
    if (isDirectiveForm(form.form) && !form.written.empty())
      written.push_back(form.written);
  auto order = [](std::string_view form) {
    const unsigned char letter = static_cast<unsigned char>(form[1]);
    return std::pair(std::isalpha(letter) == 0, std::tolower(letter) * 2 + (std::isupper(letter) != 0));
  };
  std::sort(written.begin(), written.end(),
            [&](std::string_view one, std::string_view other) { return order(one) < order(other); });
  std::string list;
  for (std::string_view form : written)
    list += (list.empty() ? "" : " ") + std::string(form);
  return list;
}

// The mistakes of a line's form itself, which the engine passes over.
void reportUnknownForm(const BodyLine& line, BodyForm form) {
  if (form == BodyForm::unknownDirective)
    line.report(LintClass::unknownDirective,
                "'!" + characterText(line.at(1)) +
                    "' is no directive (directives: " + directiveList() +
                    "); the line does nothing");
  else if (form == BodyForm::unknownControl)
    line.report(LintClass::unknownControl,
                "'" + controlCommandText(line) + "' is no control command; the line does nothing");
  else if (line.text[line.first] == '\t')
    line.report(LintClass::noClass, "this body line does nothing: it starts with a tab, "
                                    "and only blanks may come before + _ ! or &");
  else
    line.report(LintClass::noClass,
                "this body line does nothing: a body line starts with + _ ! or &");
}

// What the text after the form's letters holds, as the table of forms says.
void checkOperands(const BodyLine& line, const BodyFormEntry& form, const CaptureCount& count) {
  switch (form.takes) {
  case FormOperands::text:
    checkPercentForms(line, line.first + 1);
    checkCaptureReferences(line, line.first + 1, count);
    return;
  case FormOperands::callCapture:
    checkCallCapture(line, count);
    checkCaptureReferences(line, line.first + 1, count);
    return;
  case FormOperands::substituted:
    checkCaptureReferences(line, line.first + 1, count);
    return;
  // The string-constant line is not substituted; its "%" stands in fourth place.
  case FormOperands::quotedNumber:
    if (line.at(3) == '%')
      checkNumberedCapture(line, line.first + 3, count, "the line does nothing");
    return;
  case FormOperands::captureNumber:
    if (form.form == BodyForm::appendTypeSize)
      checkPercentOperand(line, count,
                          "'&gt' needs '%N' to name a capture; the line is error 3 when it runs",
                          "&gt looks up the empty name (error 7)");
    else
      checkPercentOperand(line, count, "'!s' needs '%N' to name a capture; the line does nothing",
                          "the line does nothing");
    return;
  case FormOperands::none:
    return;
  }
}

// An "&ij" or "&in" that no "&e" ends, with nothing after it that runs other
// rules, which might.
void reportConditionLeftSet(const Rule& rule, std::size_t conditionSet,
                            const std::optional<std::string>& example,
                            std::vector<LintFinding>& findings) {
  const std::string& text = rule.body[conditionSet];
  LintFinding finding;
  finding.line = rule.line + 1 + static_cast<std::uint32_t>(conditionSet);
  finding.kind = LintClass::conditionLeftSet;
  finding.text = "'" + text.substr(firstNonBlank(text)) +
                 "' sets a condition that no '&e' below it ends: it stays set after" +
                 (example ? " '" + *example + "'" : std::string(" the statement")) +
                 ", and the '&+', '&u', '&o' and '&g' lines of the statements after it obey "
                 "it; end it with '&e'";
  if (example)
    finding.example = *example;
  findings.push_back(std::move(finding));
}

// Emit lines under a marker other than "!" and "@", whose output goes nowhere.
void reportMarkerOutput(const Rule& rule, std::vector<LintFinding>& findings) {
  const char marker = rule.pattern[0];
  if (marker == '!' || marker == '@')
    return;
  LintFinding finding;
  finding.line = rule.line;
  finding.kind = LintClass::markerOutput;
  finding.text = "emit lines under the marker '" + std::string(1, marker) + "' write nothing";
  findings.push_back(std::move(finding));
}

}  // namespace

std::size_t patternCaptureCount(std::string_view pattern) {
  std::size_t count = 0;
  std::size_t p = 1;
  while (p + 1 < pattern.size()) {
    if (pattern[p] != '(' || pattern[p + 1] != '%') {
      ++p;
      continue;
    }
    ++count;
    // A capture without its ")" takes the rest of the pattern.
    const std::size_t close = pattern.find(')', p + 1);
    if (close == std::string_view::npos)
      break;
    p = close + 1;
  }
  return count;
}

bool looksLikeSectionEnd(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos &&
         line.substr(first, line.find_last_not_of(" \t") + 1 - first) == "/.";
}

bool isEmitLine(std::string_view line) {
  const std::size_t first = firstNonBlank(line);
  return first < line.size() && (line[first] == '+' || line[first] == '_');
}

void lintRuleBody(const RuleFinder& finder, const Rule& rule,
                  const std::optional<std::string>& example, std::vector<LintFinding>& findings) {
  CaptureCount count;
  count.pattern = patternCaptureCount(rule.pattern);
  bool emits = false;
  std::size_t conditionSet = SIZE_MAX;  // the last "&ij" or "&in" that no "&e" followed
  bool handedOn = false;  // a line after it runs other rules, which may end the condition
  for (std::size_t i = 0; i < rule.body.size(); ++i) {
    BodyLine line{rule.body[i], firstNonBlank(rule.body[i]),
                  rule.line + 1 + static_cast<std::uint32_t>(i), &findings};
    // Blanks and tabs alone are spacing; section ends in the wrong place are
    // told apart by the section checks.
    if (line.text.find_first_not_of(" \t") == std::string_view::npos ||
        looksLikeSectionEnd(line.text))
      continue;
    const BodyFormEntry& form = bodyFormEntry(classifyBodyLine(line.text));
    if (form.form == BodyForm::comment)
      continue;
    if (form.written.empty()) {
      reportUnknownForm(line, form.form);
      // A line of no command may be a misspelt "&gj": counting it keeps its
      // one mistake from showing again at every %N after it.
      count.appended += form.form == BodyForm::unknownControl;
      continue;
    }
    checkOperands(line, form, count);
    if (form.form == BodyForm::expression || form.form == BodyForm::evaluate)
      lintEvaluationLine(finder, rule, line.text, line.number, example, findings);
    emits = emits || form.emits;
    handedOn = handedOn || form.runsRules;
    if (form.setsCondition) {
      conditionSet = i;
      handedOn = false;
    }
    if (form.endsCondition)
      conditionSet = SIZE_MAX;
    count.appended += form.appendsCapture;
  }
  if (conditionSet != SIZE_MAX && !handedOn)
    reportConditionLeftSet(rule, conditionSet, example, findings);
  if (emits)
    reportMarkerOutput(rule, findings);
}
