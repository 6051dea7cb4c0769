// SPDX-License-Identifier: MIT
#include "dev/analysis/why_parts.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/command_output.h"
#include "dev/analysis/compile_watch.h"
#include "dev/analysis/json.h"
#include "dev/analysis/match_explanation.h"

#include <algorithm>

namespace whyParts {

// Emptying the buffer after the write makes repeated calls harmless; the error path and the end of
// the compile both flush.
void flushWhy() {
  if (!why.out.empty())
    writeStandardOutput(why.out);
  why.out.clear();
}

void emit(std::string_view line) {
  why.out.append(line);
  why.out += '\n';
  // Checked once the line is in, so a piece can exceed 65536 bytes by part of a line.
  if (why.out.size() > 1 << 16)
    flushWhy();
}

std::string indent(std::size_t levels) { return std::string(2 * levels, ' '); }

// Depths 0, 1 and 2 give levels 0, 2 and 3. The level skipped between a statement and the one it
// generates holds the body line that showGeneratingLine prints.
std::size_t headerIndent(const RunningStatement& statement) {
  return statement.depth + (statement.depth > 0 ? 1 : 0);
}

std::string ruleSite(const DefinitionView& rules, const Rule& rule) {
  return rules.name() + ":" + std::to_string(rule.line);
}

std::string place(const RunningStatement& statement) {
  return statement.source + ":" + std::to_string(statement.line);
}

namespace {

// Starts at index 1, so the printed number is the index itself: captures[2] is shown as %2. An
// empty list prints nothing.
void showCaptures(const std::string& margin, const CaptureList& captures) {
  for (std::size_t i = 1; i < captures.size(); ++i)
    emit(margin + "  %" + std::to_string(i) + " " + quotedVisibly(captures[i].value.view()));
}

std::string capturesJson(const CaptureList& captures) {
  std::vector<std::string> values;
  for (std::size_t i = 1; i < captures.size(); ++i)
    values.push_back(jsonString(captures[i].value.view()));
  return jsonArray(values);
}

// How one rule fared with the statement, and where zarvo's choice stands.
struct RuleVerdict {
  // Points into the statement's own rule list, because it is compared with chosen by address; a
  // copy of the rule would never count as chosen.
  const Rule* rule = nullptr;        // the rule shown
  MatchExplanation explanation;      // why it takes the statement or not
  const Rule* chosen = nullptr;      // the rule that takes the statement; null for none
  bool caret = false;                // shown with the statement and a caret
};

void showVerdictAsJson(const RunningStatement& statement, const RuleVerdict& verdict,
                       const CaptureList* captures) {
  const MatchExplanation& explanation = verdict.explanation;
  JsonObject event;
  addJsonString(event, "event", "rule");
  addJsonString(event, "definition", statement.rules.name());
  addJsonNumber(event, "rule_line", verdict.rule->line);
  addJsonString(event, "pattern", verdict.rule->pattern);
  addJsonValue(event, "takes", explanation.takes ? "true" : "false");
  // Taking the statement and being chosen are separate facts: a rule can match and still lose to
  // another, which gives "takes" true and "chosen" false.
  const bool chosen = verdict.rule == verdict.chosen;
  addJsonValue(event, "chosen", chosen ? "true" : "false");
  if (chosen && captures != nullptr)
    addJsonValue(event, "captures", capturesJson(*captures));
  // The keys about the failure exist only for a rule that does not take the statement, so a
  // consumer should look at "takes" first.
  if (!explanation.takes) {
    addJsonNumber(event, "stopped_at", static_cast<std::int64_t>(explanation.stoppedAt));
    addJsonString(event, "need", matchNeedName(explanation.need));
    // An empty string is written as null, so these keys are present in each failure even when
    // there is nothing to quote.
    addJsonValue(event, "needed",
                 explanation.needed.empty() ? "null" : jsonString(explanation.needed));
    addJsonNumber(event, "capture", explanation.capture);
    addJsonValue(event, "found",
                 explanation.found.empty() ? "null" : jsonString(explanation.found));
    addJsonString(event, "reason", explanation.reason);
  }
  // With --rule a single verdict is shown, so it has to name the winner itself. Null says that no
  // rule takes the statement.
  if (why.oneRule && !chosen) {
    if (verdict.chosen != nullptr)
      addJsonNumber(event, "taken_by", verdict.chosen->line);
    else
      addJsonValue(event, "taken_by", "null");
  }
  emit(finishJson(event));
}

// One of three outcomes in the text form: the rule is the chosen one, it matches but another was
// chosen, or it stopped at some column. The first two return early, so the code after them can
// rely on a failure.
void showVerdict(const RunningStatement& statement, const RuleVerdict& verdict,
                 const CaptureList* captures) {
  if (why.json) {
    showVerdictAsJson(statement, verdict, captures);
    return;
  }
  const std::string margin = indent(headerIndent(statement) + 1);
  const MatchExplanation& explanation = verdict.explanation;
  std::string line = margin + "rule " + ruleSite(statement.rules, *verdict.rule) + " " +
                     quotedVisibly(verdict.rule->pattern) + " ";
  if (explanation.takes && verdict.rule == verdict.chosen) {
    emit(line + "takes it");
    if (captures != nullptr)
      showCaptures(margin, *captures);
    return;
  }
  if (explanation.takes) {
    emit(line + "would take it, but rule " + ruleSite(statement.rules, *verdict.chosen) + " " +
         quotedVisibly(verdict.chosen->pattern) + " takes it first");
    return;
  }
  // The offset counts from 0 and the column from 1, so an offset of 6 reads as column 7. The JSON
  // form keeps the 6.
  emit(line + "stopped at column " + std::to_string(explanation.stoppedAt + 1) + ": " +
       explanation.reason);
  // The statement is repeated with a caret for the closest rules and for --rule; other entries of
  // an --all list stay on one line.
  if (verdict.caret) {
    emit(margin + "    " + visibleText(statement.text));
    emit(margin + "    " + caretLine(statement.text, explanation.stoppedAt));
  }
  if (why.oneRule && verdict.chosen != nullptr)
    emit(margin + "  taken by rule " + ruleSite(statement.rules, *verdict.chosen) + " " +
         quotedVisibly(verdict.chosen->pattern));
}

// The count of the rules left out, which got no further than the three
// shown: one line, and --all for the whole list.
void showOthers(const RunningStatement& statement, std::size_t count, std::size_t furthest) {
  // The furthest offset is given as it is here, and one higher as a column in the text below.
  if (why.json) {
    JsonObject event;
    addJsonString(event, "event", "other_rules");
    addJsonNumber(event, "count", static_cast<std::int64_t>(count));
    addJsonNumber(event, "stopped_at_most", static_cast<std::int64_t>(furthest));
    emit(finishJson(event));
    return;
  }
  emit(indent(headerIndent(statement) + 1) + "and " + std::to_string(count) + " other " +
       (count == 1 ? "rule" : "rules") + " that stopped at or before column " +
       std::to_string(furthest + 1) + " (--all lists them)");
}

}  // namespace

void showRulesTried(const RunningStatement& statement, const Rule* chosen,
                    const CaptureList* captures) {
  const std::vector<Rule>& rules = statement.rules.rules();
  if (why.oneRule) {
    RuleVerdict verdict;
    // onlyRule returns a reference into the same rule list, which is what lets showVerdict
    // recognise it as the chosen rule.
    verdict.rule = &onlyRule(statement.rules);
    verdict.explanation = explainMatch(statement.text, *verdict.rule);
    verdict.chosen = chosen;
    verdict.caret = true;
    showVerdict(statement, verdict, captures);
    return;
  }
  // The pointer difference is the index of the chosen rule, so it must point into this very
  // vector. A choice at index 5 leaves rules 0 to 4 as tried; with no choice the whole list was
  // tried.
  const std::size_t tried =
      chosen != nullptr ? static_cast<std::size_t>(chosen - rules.data()) : rules.size();
  std::vector<MatchExplanation> explanations;
  // Explanations are stored in rule order, so one index serves the rules, the explanations and
  // both flag lists below.
  for (std::size_t i = 0; i < tried; ++i)
    explanations.push_back(explainMatch(statement.text, rules[i]));
  std::vector<bool> caret(tried, false);
  // With --all the flags start out true and nothing is left out; otherwise the closest rules
  // switch theirs on. The caret marks the closest ones in both cases.
  std::vector<bool> shown(tried, why.allRules);
  for (std::size_t i : closestOf(explanations, 3))
    caret[i] = shown[i] = true;
  std::size_t others = 0;
  std::size_t furthest = 0;
  for (std::size_t i = 0; i < tried; ++i) {
    // A rule the matcher passed over though it takes the statement is a
    // surprise worth seeing, so it is never left out.
    if (shown[i] || explanations[i].takes) {
      // These verdicts get no captures, since the ones at hand belong to the chosen rule.
      showVerdict(statement, {&rules[i], explanations[i], chosen, caret[i]}, nullptr);
    } else {
      ++others;
      // Keeps the largest offset among the rules left out, which is the bound showOthers states.
      furthest = std::max(furthest, explanations[i].stoppedAt);
    }
  }
  if (others > 0)
    showOthers(statement, others, furthest);
  // The chosen rule was kept out of the loop and comes last, with its captures. After an error 5
  // there is none, and the list ends with the failures.
  if (chosen != nullptr)
    showVerdict(statement, {chosen, explainMatch(statement.text, *chosen), chosen, false},
                captures);
}

}  // namespace whyParts
