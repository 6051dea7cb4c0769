// SPDX-License-Identifier: MIT
#include "dev/analysis/lint.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/lint_body.h"
#include "dev/analysis/lint_cuts.h"
#include "dev/analysis/lint_generated.h"
#include "dev/analysis/lint_lines.h"
#include "dev/analysis/lint_shadowing.h"

#include <algorithm>

namespace {

constexpr std::string_view sectionEnd = "/.";

// What a line of the file is to the loader.
enum class LineRole : std::uint8_t { header, between, pattern, body, end, unread };

// A definition file as the loader reads it: its lines and its rules.
struct Definition {
  std::vector<std::string> lines;     // line n at n - 1, as the loader reads them
  LoadedDefinition rules;             // the loader's rules
  std::vector<LineRole> roles;        // per line
  std::vector<std::uint32_t> ruleOf;  // per line: the pattern line of its rule, or 0
  std::uint32_t headerEnd = 0;        // the "/." that ends the header; 0 none
  bool rulesClosed = false;           // a "/." ends the rules section
};

bool isComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first != std::string_view::npos && line[first] == '#';
}

bool isCommentOrBlank(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos || line[first] == '#';
}

// Tells each line's role from the rules the loader read and their line numbers.
void markRoles(Definition& definition) {
  const std::size_t count = definition.lines.size();
  definition.roles.assign(count, LineRole::header);
  definition.ruleOf.assign(count, 0);
  auto found = std::find(definition.lines.begin(), definition.lines.end(), sectionEnd);
  if (found == definition.lines.end())
    return;
  definition.headerEnd = static_cast<std::uint32_t>(found - definition.lines.begin()) + 1;
  std::fill(definition.roles.begin() + static_cast<std::ptrdiff_t>(definition.headerEnd),
            definition.roles.end(),
            LineRole::between);
  std::size_t next = definition.headerEnd;  // index of the first line after what is known
  for (const Rule& rule : definition.rules.rules()) {
    const std::size_t at = rule.line - 1;
    definition.roles[at] = LineRole::pattern;
    for (std::size_t i = at; i <= at + rule.body.size() + 1 && i < count; ++i)
      definition.ruleOf[i] = rule.line;
    for (std::size_t i = at + 1; i <= at + rule.body.size() && i < count; ++i)
      definition.roles[i] = LineRole::body;
    next = at + rule.body.size() + 1;
    if (next < count)
      definition.roles[next++] = LineRole::end;
  }
  // The rules end at a "/." end line (of a "/" rule) or at the first "/." between rules.
  if (next > definition.headerEnd && next <= count && definition.lines[next - 1] == sectionEnd &&
      definition.roles[next - 1] == LineRole::end)
    definition.rulesClosed = true;
  for (std::size_t i = next; !definition.rulesClosed && i < count; ++i) {
    if (definition.lines[i] != sectionEnd)
      continue;
    definition.rulesClosed = true;
    next = i + 1;
  }
  if (definition.rulesClosed)
    std::fill(definition.roles.begin() + static_cast<std::ptrdiff_t>(next), definition.roles.end(),
              LineRole::unread);
}

std::string blanksAndTabs(std::string_view run) {
  const bool blanks = run.find(' ') != std::string_view::npos;
  const bool tabs = run.find('\t') != std::string_view::npos;
  if (blanks && tabs)
    return "blanks and tabs";
  const std::string name = blanks ? "blank" : "tab";
  return run.size() > 1 ? name + "s" : name;
}

// "'/. ' is not a section end (trailing blank)", tabs shown as \t.
std::string notASectionEnd(std::string_view line) {
  const std::size_t slash = line.find('/');
  std::string shown;
  for (char c : line)
    shown += c == '\t' ? std::string("\\t") : std::string(1, c);
  std::string what;
  if (slash > 0)
    what = "leading " + blanksAndTabs(line.substr(0, slash));
  if (slash + 2 < line.size())
    what += (what.empty() ? "trailing " : ", trailing ") + blanksAndTabs(line.substr(slash + 2));
  return "'" + shown + "' is not a section end (" + what + ")";
}

// The first header line that looks like the start of the rules: a pattern
// line of a "!" or "@" rule, or the comment lines right before one.
std::uint32_t rulesInHeader(const Definition& definition) {
  const std::size_t end =
      definition.headerEnd == 0 ? definition.lines.size() : definition.headerEnd - 1;
  std::size_t comments = end;
  for (std::size_t i = 0; i < end; ++i) {
    const std::string& line = definition.lines[i];
    if (!line.empty() && (line[0] == '!' || line[0] == '@'))
      return static_cast<std::uint32_t>((comments < i ? comments : i) + 1);
    if (!isCommentOrBlank(line))
      comments = end;
    else if (comments == end && line.find_first_not_of(' ') != std::string::npos)
      comments = i;
  }
  return 0;
}

void addFinding(std::vector<LintFinding>& findings, std::uint32_t line, LintClass kind,
                std::string text) {
  LintFinding finding;
  finding.line = line;
  finding.kind = kind;
  finding.text = std::move(text);
  findings.push_back(std::move(finding));
}

// A "/." with blanks or tabs, a "/." that a missing end line has made a body
// line, and a section that nothing closes.
void lintSections(const Definition& definition, std::vector<LintFinding>& findings) {
  bool explained = false;  // a finding already tells why a section does not end
  for (std::size_t i = 0; i < definition.lines.size(); ++i) {
    const std::string& line = definition.lines[i];
    const LineRole role = definition.roles[i];
    if (role == LineRole::unread || !looksLikeSectionEnd(line))
      continue;
    const auto number = static_cast<std::uint32_t>(i + 1);
    const std::string rule = std::to_string(definition.ruleOf[i]);
    if (line == sectionEnd) {
      if (role == LineRole::body)
        addFinding(findings, number, LintClass::sectionEnd,
                   "'/.' is a body line here: the rule at line " + rule +
                       " has no end line before it, so the rules section does not end");
      explained = explained || role == LineRole::body;
      continue;
    }
    explained = true;
    std::string text = notASectionEnd(line);
    switch (role) {
    case LineRole::header:
      text += ": the rules section never starts";
      break;
    case LineRole::pattern:
      text += ": it starts a rule with the marker '" + std::string(1, line[0]) + "'";
      break;
    case LineRole::body:
      text += ": it is a body line of the rule at line " + rule;
      break;
    default:
      text += ": it only ends the rule at line " + rule;
      break;
    }
    addFinding(findings, number, LintClass::sectionEnd, std::move(text));
  }
  if (explained)
    return;
  const auto lastLine =
      static_cast<std::uint32_t>(definition.lines.empty() ? 1 : definition.lines.size());
  if (definition.rules.rules().empty()) {
    if (std::uint32_t start = rulesInHeader(definition)) {
      addFinding(findings, start, LintClass::sectionEnd,
                 "no '/.' line ends the header before this line: the rules from here on are "
                 "header lines, and the file has no rules");
      return;
    }
    if (definition.headerEnd == 0) {
      addFinding(findings, lastLine, LintClass::sectionEnd,
                 "the header section is not closed by a '/.' line: the file has no rules");
      return;
    }
  }
  if (!definition.rulesClosed)
    addFinding(findings, lastLine, LintClass::sectionEnd,
               "the rules section is not closed by a '/.' line: the file ends here");
}

// A header, pattern or body line longer than the loader keeps: the rest is
// cut off as the file is read, which changes the header, the rule's pattern
// or the line. Comments, and the lines between and after the rules, lose
// nothing that counts.
void lintLongLines(const Definition& definition, const std::vector<std::size_t>& lengths,
                   std::vector<LintFinding>& findings) {
  for (std::size_t i = 0; i < lengths.size() && i < definition.lines.size(); ++i) {
    const LineRole role = definition.roles[i];
    if (lengths[i] <= maxLineLength ||
        (role != LineRole::header && role != LineRole::pattern && role != LineRole::body) ||
        (role == LineRole::body && isComment(definition.lines[i])))
      continue;
    const std::string_view kind = role == LineRole::header    ? "header line"
                                  : role == LineRole::pattern ? "pattern line"
                                                              : "body line";
    const std::string& kept = definition.lines[i];
    constexpr std::size_t shown = 20;
    addFinding(findings, static_cast<std::uint32_t>(i + 1), LintClass::longLine,
               "this " + std::string(kind) + " is " + std::to_string(lengths[i]) +
                   " characters long; zarvo reads only its first " +
                   std::to_string(maxLineLength) + ", up to '..." +
                   kept.substr(kept.size() - std::min(kept.size(), shown)) +
                   "', and drops the rest without a word; split the line or shorten it");
  }
}

// A directive written at the start of a line ends a "!" rule, since a line
// that begins with the marker is the end line: "!e (%2)", "!a %1 %2",
// "!c1 %2 "n,"", "!" %1". An end line such as "!end of while" is none.
bool isDirectiveAtLineStart(std::string_view line) {
  if (line.size() < 2 || line[0] != '!')
    return false;
  const char letter = line[1];
  if (letter == '"')
    return true;
  if (letter == 'c')
    return line.size() > 2 && ((line[2] >= '0' && line[2] <= '9') || line[2] == '%');
  return std::string_view("Eadeisv").find(letter) != std::string_view::npos &&
         (line.size() == 2 || line[2] == ' ');
}

// The index of the end line of each "!" rule that a directive at the line
// start ended early.
std::vector<std::size_t> earlyEnds(const Definition& definition) {
  std::vector<std::size_t> ends;
  for (const Rule& rule : definition.rules.rules()) {
    const std::size_t end = rule.line + rule.body.size();
    if (rule.pattern[0] == '!' && end < definition.lines.size() &&
        isDirectiveAtLineStart(definition.lines[end]))
      ends.push_back(end);
  }
  return ends;
}

// Reports each directive that ends its rule early, once, and reads the file
// on as if it were indented, as its writer meant: the lines after it would
// otherwise be read as rules of their own and give a finding each. One end
// is mended at a time, since each changes how the lines after it are read.
std::vector<LintFinding> repairEarlyEnds(Definition& definition, std::string_view name) {
  std::vector<LintFinding> findings;
  constexpr std::size_t oneAtATime = 16;
  for (std::size_t round = 0;; ++round) {
    definition.rules = LoadedDefinition(name, definition.lines);
    const std::vector<std::size_t> ends = earlyEnds(definition);
    if (ends.empty())
      return findings;
    const std::size_t mended = round < oneAtATime ? 1 : ends.size();
    for (std::size_t i = 0; i < mended; ++i) {
      std::string& line = definition.lines[ends[i]];
      const Rule* ended = nullptr;
      for (const Rule& rule : definition.rules.rules())
        if (rule.line + rule.body.size() == ends[i])
          ended = &rule;
      addFinding(findings, static_cast<std::uint32_t>(ends[i] + 1), LintClass::ruleEndedEarly,
                 "'" + line + "' begins with the marker '!', so it ends the rule at line " +
                     std::to_string(ended->line) + " ('" + ended->pattern +
                     "') and the lines below it are read as rules of their own; indent it by a "
                     "blank");
      findings.back().earlierLine = ended->line;
      line.insert(0, 1, ' ');
    }
  }
}

// The classes a "# lint: allow CLASS..." comment names, directly above a rule.
std::vector<LintClass> allowedClasses(std::string_view line) {
  std::vector<LintClass> classes;
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos || line[first] != '#')
    return classes;
  std::string_view rest = line.substr(first + 1);
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  constexpr std::string_view keyword = "lint: allow ";
  if (!rest.starts_with(keyword))
    return classes;
  rest.remove_prefix(keyword.size());
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(" ,\t");
    if (start == std::string_view::npos)
      break;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.size(), rest.find_first_of(" ,\t"));
    if (std::optional<LintClass> kind = lintClassNamed(rest.substr(0, end)))
      classes.push_back(*kind);
    rest.remove_prefix(end);
  }
  return classes;
}

// Drops the findings within a rule, pattern line to end line, of the classes
// that the comment lines right above its pattern line allow.
void dropAllowedFindings(const Definition& definition, std::vector<LintFinding>& findings) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // first and last line
  std::vector<std::vector<LintClass>> allowed;
  for (const Rule& rule : definition.rules.rules()) {
    std::vector<LintClass> classes;
    // Line n is at n - 1, so the line above the pattern line is at rule.line - 2.
    for (std::size_t above = rule.line - 1; above > 0 && isComment(definition.lines[above - 1]);
         --above)
      for (LintClass kind : allowedClasses(definition.lines[above - 1]))
        classes.push_back(kind);
    if (classes.empty())
      continue;
    ranges.emplace_back(rule.line, rule.line + static_cast<std::uint32_t>(rule.body.size()) + 1);
    allowed.push_back(std::move(classes));
  }
  if (ranges.empty())
    return;
  std::erase_if(findings, [&](const LintFinding& finding) {
    for (std::size_t i = 0; i < ranges.size(); ++i)
      if (finding.line >= ranges[i].first && finding.line <= ranges[i].second &&
          std::find(allowed[i].begin(), allowed[i].end(), finding.kind) != allowed[i].end())
        return true;
    return false;
  });
}

}  // namespace

std::optional<std::vector<LintFinding>> lintDefinition(std::string_view name) {
  TextFile file;
  if (!tryOpenTextFile(file, name))
    return std::nullopt;
  const DefinitionFileLines read = readDefinitionFileLines(file);
  closeTextFile(file);
  return lintDefinitionLines(name, read.lines, read.lengths);
}

std::vector<LintFinding> lintDefinitionLines(std::string_view name,
                                             const std::vector<std::string>& lines,
                                             const std::vector<std::size_t>& lengths) {
  Definition definition;
  definition.lines = lines;
  std::vector<LintFinding> findings = repairEarlyEnds(definition, name);
  markRoles(definition);

  lintSections(definition, findings);
  lintLongLines(definition, lengths, findings);
  const DefinitionView rules = definition.rules.view();
  // A rule whose pattern line is a misspelt "/." is told of once, as such.
  std::vector<bool> skipped;
  for (const Rule& rule : rules.rules())
    skipped.push_back(looksLikeSectionEnd(rule.pattern));
  const RuleFinder finder = makeRuleFinder(rules);
  const std::vector<std::optional<std::string>> reaching =
      lintShadowedRules(rules, finder, skipped, findings);
  for (std::size_t i = 0; i < rules.rules().size(); ++i)
    if (!skipped[i])
      lintRuleBody(finder, rules.rules()[i], reaching[i], findings);
  lintGeneratedStatements(rules, finder, reaching, skipped, findings);
  lintGeneratedCuts(rules, finder, reaching, skipped, findings);
  lintEmptyStatement(rules, finder, definition.headerEnd, findings);
  dropAllowedFindings(definition, findings);
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const LintFinding& one, const LintFinding& other) { return one.line < other.line; });
  return findings;
}
