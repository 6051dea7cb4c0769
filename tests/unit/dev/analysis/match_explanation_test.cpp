// SPDX-License-Identifier: MIT
#include "definitions/tool_interface.h"
#include "dev/analysis/match_explanation.h"

#include "../../scratch_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks explainMatch by setting it against the matcher and against fixed answers. Two tests run
// each pattern over each statement: one compares the verdict and stopping place with matchRule and
// matchProgress, the other repairs the statement as the explanation says and explains it again. A
// table then pins the need, offset, capture number and wording for chosen pairs, and the last
// tests cover display text, the choice among loaded rules and the ranking of failures. ruleOf
// fills both the raw pattern and its prepared form, so that a Rule built by hand is ready for the
// matching calls.
Rule ruleOf(const std::string& pattern) {
  Rule rule;
  rule.pattern = pattern;
  rule.preparedPattern = preparePattern(pattern);
  return rule;
}

// Statements the patterns below meet in the cases, and more of the same kind.
const std::vector<std::string> statements = {
    "",           "a",          "ab",          "a b",         "a    b",    "a\tb",
    "a b c",      "a   b c",    "x = 5",       "x =  5",      "x =   (5)", "x = (5)",
    "(a)",        "if (a=b) then", "call f(1,2)", "a ,b",     "a,  b  ",   "total=total+1",
    "ab ,c",      "ab cd,e",    "xy =1",       "xy z=1",      "print hello", "print hello   ",
    "print hello world", "end", "end ",        "END",         "abc",       "abXc",
    "let x =  5", "let x = 5",  "x ",          "  a b",       "ab,",       "(%x)",
};

// A new entry here meets every statement in both cross-product tests. The leading '!' belongs to
// the pattern text, but stopping offsets count in the statement: "!end" against "END" stops at 0.
const std::vector<std::string> patterns = {
    "!a",           "!a b",         "!a\tb",         "!end",          "!",
    "!(%x)",        "!a  b",        "!(%x) (%y)",    "!x = (%v)",     "!if (%c) then",
    "!call (%n)((%a))", "!a(%x)",   "!a (%x),b",     "!a,(%x)",       "!(%v) = (%e)",
    "!a(%x)=(%y)",  "!(%s),(%y)",   "!(%x),(%y)",    "!(%size)=(%v)", "!print (%s)",
    "!print (%x)",  "!abc(",        "!ab(c",         "! x",           "!let (%v) = (%e)",
    "!(%s),x",      "!x (%s),y",    "!(%s)(%b)",     "!a(%x",         "!(%x)(%y)",
};

}  // namespace

// The explanation is the matcher's own verdict: it takes a statement exactly
// when the matcher does, and it stops where trace's caret points.
TEST(ExplainMatch, AgreesWithTheMatcher) {
  for (const std::string& pattern : patterns) {
    const Rule rule = ruleOf(pattern);
    for (const std::string& statement : statements) {
      SCOPED_TRACE("pattern '" + pattern + "', statement '" + statement + "'");
      CaptureList captures;
      const MatchExplanation explanation = explainMatch(statement, rule);
      // matchRule gets the raw pattern while explainMatch gets the prepared rule, so this also
      // holds the two forms to the same verdict.
      EXPECT_EQ(matchRule(statement, pattern, captures), explanation.takes);
      EXPECT_EQ(matchProgress(statement, rule), explanation.stoppedAt);
      // The next test relies on this equivalence: it skips taken statements and treats a need of
      // nothing in the rest as a failure.
      EXPECT_EQ(explanation.takes, explanation.need == MatchNeed::nothing);
    }
  }
}

// What the explanation says was needed is what was needed: given that at the
// place named, the match never stops earlier nor again for the same need
// there. A capture that met no delimiter gets it at the statement's end; a
// statement that goes on after the pattern's end is cut there and taken.
TEST(ExplainMatch, WhatItNeededTakesTheMatchFurther) {
  for (const std::string& pattern : patterns) {
    const Rule rule = ruleOf(pattern);
    for (const std::string& statement : statements) {
      const MatchExplanation explanation = explainMatch(statement, rule);
      if (explanation.takes)
        continue;
      SCOPED_TRACE("pattern '" + pattern + "', statement '" + statement + "': " +
                   explanation.reason);
      const std::size_t at = explanation.stoppedAt;
      // The explanation gives the need and the place but not the kind of stop, which decides below
      // where a missing delimiter has to go.
      const std::optional<MatchStop> stop = whereMatchStops(statement, rule);
      ASSERT_TRUE(stop.has_value());
      std::string mended = statement;
      switch (explanation.need) {
      case MatchNeed::statementEnd:
        // "!end" on "end " stops at 3, so the cut keeps "end".
        mended = statement.substr(0, at);
        break;
      case MatchNeed::delimiter:
        // "!(%x),(%y)" on "ab cd" stops at 0, where the capture began. A ',' inserted there would
        // stand before the text it has to end, so it is appended instead, giving "ab cd,".
        if (stop->kind == MatchStop::Kind::captureUnended)
          mended = statement + explanation.needed;
        else
          mended.insert(at, explanation.needed);
        break;
      case MatchNeed::captureStart:
        // A '(' can begin a capture even after surplus blanks: "let x =  5" stops at 9 and becomes
        // "let x =  (5".
        mended.insert(at, "(");
        break;
      case MatchNeed::text:
      case MatchNeed::blank:
        mended.insert(at, explanation.needed);
        break;
      case MatchNeed::nothing:
        // FAIL returns from the test body, so the remaining pairs are not tried.
        FAIL() << "a rule that does not take the statement needs something";
      }
      const MatchExplanation after = explainMatch(mended, rule);
      // A cut statement must be taken outright, since the pattern had already run out at the stop.
      // The other repairs fill one need and may uncover another, so they only have to show
      // progress.
      if (explanation.need == MatchNeed::statementEnd) {
        EXPECT_TRUE(after.takes) << "cut to '" << mended << "'";
        continue;
      }
      if (after.takes)
        continue;
      EXPECT_GE(after.stoppedAt, at) << "mended to '" << mended << "': " << after.reason;
      // Stopping at the same offset is allowed if the need, its text or the capture differs; only
      // all four together mean that the repair achieved nothing.
      EXPECT_FALSE(after.stoppedAt == at && after.need == explanation.need &&
                   after.needed == explanation.needed && after.capture == explanation.capture)
          << "mended to '" << mended << "' it still " << after.reason;
    }
  }
}

TEST(ExplainMatch, SaysWhatThePatternNeeded) {
  // Captures count from 1, and 0 means that the need concerns no capture. A null reason leaves the
  // wording unchecked while the other columns still apply.
  const struct {
    const char* pattern;
    const char* statement;
    MatchNeed need;
    std::size_t stoppedAt;
    const char* needed;
    std::uint16_t capture;
    const char* reason;
  } cases[] = {
      {"!print (%s)", "print hello", MatchNeed::nothing, 11, "", 0, "takes it"},
      {"!let (%v) = (%e)", "let x =  5", MatchNeed::captureStart, 9, "(", 2,
       "needed %2, which cannot begin after 2 blanks where the pattern has one "
       "(only a '(' can begin it there)"},
      {"!(%x) (%y)", "a   b c", MatchNeed::captureStart, 4, "(", 2, nullptr},
      {"!x = (%v)", "x =   (5)", MatchNeed::nothing, 9, "", 0, nullptr},
      {"!end", "END", MatchNeed::text, 0, "end", 0, "needed 'end', found 'E'"},
      {"!print (%s)", "prin", MatchNeed::text, 4, "t", 0,
       "needed 't', found the end of the statement"},
      {"!end", "end ", MatchNeed::statementEnd, 3, "", 0,
       "needed the end of the statement, found a blank"},
      {"!print (%s)", "print hello world", MatchNeed::statementEnd, 12, "", 0,
       "needed the end of the statement, found 'w'"},
      {"!a b", "ab", MatchNeed::blank, 1, " ", 0, "needed a blank, found 'b'"},
      {"!a b", "a\tb", MatchNeed::blank, 1, " ", 0, "needed a blank, found '\\t'"},
      {"!a\tb", "a b", MatchNeed::text, 1, "\tb", 0, "needed '\\tb', found a blank"},
      {"! x", "x", MatchNeed::blank, 0, " ", 0, nullptr},
      // the delimiter that ends a capture
      {"!(%x),(%y)", "ab cd", MatchNeed::delimiter, 0, ",", 1,
       "needed ',' to end %1, and the statement has none from here on"},
      {"!(%v) = (%e)", "total=total+1", MatchNeed::delimiter, 0, " ", 1,
       "needed a blank to end %1, and the statement has none from here on"},
      {"!a(%x)=(%y)", "a", MatchNeed::delimiter, 1, "=", 1, nullptr},
      {"!(%s),(%y)", "ab cd,e", MatchNeed::delimiter, 3, ",", 1,
       "%1 takes one word; needed ',' after it, found 'c'"},
      {"!(%size)=(%v)", "xy z=1", MatchNeed::delimiter, 3, "=", 1, nullptr},
      {"!(%s)(%b)", "ab cd", MatchNeed::delimiter, 3, "(", 1, nullptr},
      {"!(%s),x", "ab", MatchNeed::delimiter, 0, ",", 1,
       "%1 takes one word; needed ',' after it, found the end of the statement"},
      {"!x (%s),y", "x ", MatchNeed::delimiter, 2, ",", 1,
       "needed a word for %1 and then ',', found the end of the statement"},
      {"!(%x) (%y),(%z)", "a b", MatchNeed::delimiter, 2, ",", 2, nullptr},
      // a "(" that opens no capture
      {"!ab(c", "abXc", MatchNeed::text, 2, "(c", 0, "needed '(c', found 'X'"},
      {"!abc(", "abcd", MatchNeed::text, 3, "(", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.statement);
    const MatchExplanation explanation = explainMatch(c.statement, ruleOf(c.pattern));
    EXPECT_EQ(c.need, explanation.need) << explanation.reason;
    EXPECT_EQ(c.stoppedAt, explanation.stoppedAt);
    EXPECT_EQ(c.needed, explanation.needed);
    EXPECT_EQ(c.capture, explanation.capture);
    if (c.reason != nullptr) {
      EXPECT_EQ(c.reason, explanation.reason);
    }
  }
}

TEST(ExplainMatch, ShowsTabsAndControlBytesWithTheCaretUnderThem) {
  // A tab and a backslash each take two characters and other unprintable bytes take four, with
  // upper-case hex digits.
  EXPECT_EQ("a\\tb\\x1A\\\\\\xE9", visibleText("a\tb\x1a\\\xe9"));
  // Offset 2 lies after 'a' and the tab, which are shown in 1 + 2 columns, so three blanks precede
  // the caret. In the next check, offset 5 is past the end of "ab" and the caret stays at column
  // 2.
  EXPECT_EQ("   ^", caretLine("a\tb", 2));
  EXPECT_EQ("  ^", caretLine("ab", 5));
}

class ExplainRules : public InScratchDirectory {};

// The first rule of the file that the explanation says takes a statement is
// the rule zarvo's indexed search chooses.
TEST_F(ExplainRules, FirstTakingRuleIsTheOneZarvoChooses) {
  // The catch-all "!(%x)" stands last; placed earlier, it would be the first to take statements
  // meant for the rules after it.
  writeFile("t.def", "/.\n!print (%s)\n!\n!let (%v) = (%e)\n!\n!(%a) + (%b)\n!\n"
                     "!if (%c) then\n!\n!end\n!\n!(%x)\n!\n/.\n");
  const std::unique_ptr<RuleSet> rules = loadDefinition("t.def");
  for (const std::string& statement : statements) {
    SCOPED_TRACE(statement);
    CaptureList captures;
    const Rule& chosen = matchStatement(statement, *rules, captures);
    const Rule* first = nullptr;
    for (const Rule& rule : rules->rules)
      if (first == nullptr && explainMatch(statement, rule).takes)
        first = &rule;
    // Addresses are compared, so it must be the same rule object and not just one with an equal
    // pattern. If no rule took the statement, first is still null and the check fails.
    EXPECT_EQ(&chosen, first);
  }
}

TEST(ClosestOf, GivesTheFurthestFailuresEarlierFirst) {
  // Index 4 stops furthest, at 9, but takes its statement and so is no failure. Of the rest, 1 and
  // 3 tie at 4 and keep their order, then comes 2 at offset 2; index 0 falls outside the limit of
  // three.
  std::vector<MatchExplanation> explanations(5);
  const std::size_t stops[] = {0, 4, 2, 4, 9};
  for (std::size_t i = 0; i < 5; ++i)
    explanations[i].stoppedAt = stops[i];
  explanations[4].takes = true;
  EXPECT_EQ((std::vector<std::size_t>{1, 3, 2}), closestOf(explanations, 3));
  EXPECT_EQ((std::vector<std::size_t>{1}), closestOf(explanations, 1));
}
