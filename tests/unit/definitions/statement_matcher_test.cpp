// SPDX-License-Identifier: MIT
#include "definitions/definitions.h"

#include "../scratch_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> capturedValues(const CaptureList& captures) {
  std::vector<std::string> values;
  for (std::size_t i = 1; i < captures.size(); ++i)
    values.push_back(std::string(captures[i].value.view()));
  return values;
}

}  // namespace

// Every pattern line starts with its marker "!"; matching begins after it.
TEST(MatchRule, MatchesAndCapturesInOnePassWithoutBacktracking) {
  const struct {
    const char* pattern;
    std::string statement;
    bool matches;
    std::vector<std::string> values;
  } cases[] = {
      // leading blanks of the statement are skipped; a tab is a literal
      {"!a", "   a", true, {}},
      {"!a b", "a\tb", false, {}},
      {"!a\tb", "a\tb", true, {}},
      {"!end", "END", false, {}},
      // the empty statement
      {"!", "", true, {}},
      {"!(%x)", "", true, {""}},
      {"!", "x", false, {}},
      // blank runs: one pattern blank takes one or more statement blanks
      {"!a b", "a    b", true, {}},
      {"!a b", "ab", false, {}},
      {"!a  b", "a b", false, {}},
      {"!(%x) (%y)", "a b c", true, {"a", "b c"}},
      {"!(%x) (%y)", "a   b c", false, {}},
      {"!x = (%v)", "x = 5", true, {"5"}},
      {"!x = (%v)", "x =  5", false, {}},
      // a "(" the statement has where a capture opens belongs to the capture
      {"!x = (%v)", "x =   (5)", true, {"(5)"}},
      {"!x = (%v)", "x = (5)", true, {"(5)"}},
      {"!(%x)", "(a)", true, {"(a)"}},
      {"!if (%c) then", "if (a=b) then", true, {"(a=b)"}},
      {"!call (%n)((%a))", "call f(1,2)", true, {"f", "1,2"}},
      // captures: empty values, leading blanks kept, trailing blanks dropped
      {"!a(%x)", "a", true, {""}},
      {"!a (%x),b", "a ,b", true, {""}},
      {"!a,(%x)", "a,  b  ", true, {"  b"}},
      {"!a,(%x)", "a,   ", true, {""}},
      {"!(%x)", "a b  ", true, {"a b"}},
      {"!(%v) = (%e)", "total=total+1", false, {}},
      {"!a(%x)=(%y)", "a", false, {}},
      // word captures: one word, then blanks, then the delimiter
      {"!(%s),(%y)", "ab ,c", true, {"ab", "c"}},
      {"!(%s),(%y)", "ab cd,e", false, {}},
      {"!(%x),(%y)", "ab cd,e", true, {"ab cd", "e"}},
      {"!(%size)=(%v)", "xy =1", true, {"xy", "1"}},
      {"!(%size)=(%v)", "xy z=1", false, {}},
      {"!print (%s)", "print hello", true, {"hello"}},
      {"!print (%s)", "print hello   ", true, {"hello"}},
      {"!print (%s)", "print hello world", false, {}},
      {"!print (%x)", "print hello world", true, {"hello world"}},
      // literal ends and trailing blanks
      {"!end", "end ", false, {}},
      {"!end ", "end   ", true, {}},
      {"!end ", "end", false, {}},
      // a "(" not followed by "%" ends the comparison right after it
      {"!abc(", "abc", true, {}},
      {"!ab(c", "abc", false, {}},
      {"!ab(c", "abXc", false, {}},
      // a blank right after the marker can never match
      {"! x", "x", false, {}},
      {"! x", " x", false, {}},
      // a capture left unclosed runs to the end of the statement
      {"!a (%x", "a hello there", true, {"hello there"}},
      {"!(%x", "  q  ", true, {"q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against '" + c.statement + "'");
    CaptureList captures;
    ASSERT_EQ(c.matches, matchRule(c.statement, c.pattern, captures));
    if (c.matches) {
      EXPECT_EQ(c.values, capturedValues(captures));
      for (const Capture& capture : captures)
        EXPECT_EQ("", capture.name);
    }
  }
}

class MatchStatement : public InScratchDirectory {};

TEST_F(MatchStatement, ChoosesTheFirstMatchingRuleOfTheFile) {
  const struct {
    std::vector<std::string> patterns;
    const char* statement;
    std::size_t rule;
    std::vector<std::string> values;
  } cases[] = {
      // the worked example
      {{"!print (%s)", "!(%v) = (%e)", "!(%x)"}, "print total", 0, {"total"}},
      {{"!print (%s)", "!(%v) = (%e)", "!(%x)"}, "  total = total + 1", 1, {"total", "total + 1"}},
      {{"!print (%s)", "!(%v) = (%e)", "!(%x)"}, "total=total+1", 2, {"total=total+1"}},
      {{"!print (%s)", "!(%v) = (%e)", "!(%x)"}, "print a b", 2, {"print a b"}},
      {{"!print (%s)", "!(%v) = (%e)", "!(%x)"}, "", 2, {""}},
      // a later, more specific rule is never reached
      {{"!(%x)", "!end"}, "end", 0, {"end"}},
      // rules opening with a capture and rules opening with a literal keep file order
      {{"!(%v) = (%e)", "!print (%s)"}, "print = x", 0, {"print", "x"}},
      {{"!print (%s)", "!(%x)", "!print (%y)"}, "print a b", 1, {"print a b"}},
      {{"!print (%s)", "!(%x)", "!print (%y)"}, "print a", 0, {"a"}},
      // prefixes that begin one another, and literal runs after a capture,
      // only narrow the rules tried: file order still decides
      {{"!print_x (%s)", "!print (%s)", "!pr(%x)"}, "print a", 1, {"a"}},
      {{"!print_x (%s)", "!print (%s)", "!pr(%x)"}, "print_x a", 0, {"a"}},
      {{"!pr(%x)", "!print (%s)"}, "print a", 0, {"int a"}},
      {{"!abc(", "!(%x)"}, "abc", 0, {}},
      {{"! x", "!(%x)"}, "x", 1, {"x"}},
      {{"!(%a) + (%b)", "!(%a) - (%b)", "!(%x)"}, "x - y", 1, {"x", "y"}},
      {{"!(%a) + (%b)", "!(%a) - (%b)", "!(%x)"}, "x - y + z", 1, {"x", "y + z"}},
      // the marker is not part of the pattern, whatever it is
      {{"@db (%x)", " go", "/go"}, "go", 1, {}},
      {{"@db (%x)", "/go"}, "db x", 0, {"x"}},
      {{"!", "!(%x)"}, "   ", 0, {}},
  };
  // Later rules never change the choice. Many of them, some opening with a
  // capture and some with a keyword, put the rules without a literal start
  // into the tree of their runs, whose finds are merged with the others.
  std::vector<std::string> padding;
  for (int i = 0; i < 200; ++i) {
    padding.push_back("!(%a) never" + std::to_string(i) + " (%b)");
    padding.push_back("!zz" + std::to_string(i) + " (%s)");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    for (bool padded : {false, true}) {
      std::vector<std::string> patterns = c.patterns;
      if (padded)
        patterns.insert(patterns.end(), padding.begin(), padding.end());
      std::unique_ptr<RuleSet> loaded = loadRules(patterns);
      const RuleSet& rules = *loaded;
      EXPECT_EQ(padded, !rules.runTree.empty());
      CaptureList captures;
      const Rule& chosen = matchStatement(c.statement, rules, captures);
      EXPECT_EQ(&rules.rules[c.rule], &chosen);
      EXPECT_EQ(c.values, capturedValues(captures));
    }
  }
}

// A word capture ends at the first blank or delimiter wherever it falls, the
// matcher reading several characters at a time: words of every length up
// to past two such steps, high bytes in them, a delimiter that is a high
// byte itself, and a word that runs to the end.
TEST(MatchRule, EndsAWordCaptureWhereverItsEndFalls) {
  for (std::size_t k = 1; k <= 20; ++k) {
    const std::string word = std::string(k - 1, 'w') + "\xe9";
    const struct {
      std::string pattern;
      std::string statement;
      bool matches;
      std::vector<std::string> values;
    } cases[] = {
        {"!(%s),(%x)", word + ",rest", true, {word, "rest"}},
        {"!(%s),(%x)", word + "   ,rest", true, {word, "rest"}},
        {"!(%s) (%x)", word + " rest", true, {word, "rest"}},
        {"!(%s)\xf0(%x)", word + "\xf0rest", true, {word, "rest"}},
        {"!(%s)\xf0(%x)", word + "x\xf1,\xf0r", true, {word + "x\xf1,", "r"}},
        {"!(%s)", word, true, {word}},
        {"!(%s)", word + "   ", true, {word}},
        {"!(%s)", word + " b", false, {}},
        {"!x (%s) y", "x " + word + " y", true, {word}},
        {"!(%s),", word, false, {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.pattern << " on \"" << c.statement << "\"");
      CaptureList captures;
      ASSERT_EQ(c.matches, matchRule(c.statement, c.pattern, captures));
      if (c.matches) {
        EXPECT_EQ(c.values, capturedValues(captures));
      }
    }
  }
}

// The index only narrows the rules tried: on definitions of every shape it
// chooses what trying every rule in file order chooses. Many rules without a
// literal start go through the tree of runs; a chain of prefixes that begin
// one another (a, aa, aaa, ...) runs out of room for its path lists, so the
// deep ones merge the nodes' own lists as they match.
TEST_F(MatchStatement, ChoosesWhatTryingEveryRuleInOrderChooses) {
  std::vector<std::string> patterns;
  for (int i = 0; i < 300; ++i) {
    patterns.push_back("!" + std::string(static_cast<std::size_t>(i % 200 + 1), 'a'));
    patterns.push_back("!(%a) op" + std::to_string(i % 40) + " (%b)");
    patterns.push_back("!print" + std::to_string(i % 7) + " (%s)");
    patterns.push_back("!pr" + std::to_string(i) + "(%x)");
    if (i % 50 == 49)
      patterns.push_back(i % 100 == 49 ? "!(%a) a(%b)" : "!(%s)");
  }
  const std::vector<std::string> statements = {
      "a", std::string(150, 'a'), std::string(199, 'a'), std::string(230, 'a'),
      "x op3 y", "aaa op39 aaa", "x op40 y", "op17 x op17 y", "print3 x", "print3 x y",
      "pr123 z", "pr1234", "  print6  x", "", "b", "x op", "aab"};
  for (std::size_t cut : {std::size_t{60}, patterns.size()}) {
    std::vector<std::string> some(patterns.begin(),
                                  patterns.begin() + static_cast<std::ptrdiff_t>(cut));
    std::unique_ptr<RuleSet> loaded = loadRules(some);
    const RuleSet& rules = *loaded;
    for (const std::string& statement : statements) {
      SCOPED_TRACE(testing::Message() << cut << " rules, statement \"" << statement << "\"");
      std::size_t expected = rules.rules.size();
      CaptureList wanted;
      for (std::size_t i = 0; i < rules.rules.size() && expected == rules.rules.size(); ++i)
        if (matchRule(statement, rules.rules[i], wanted))
          expected = i;
      if (expected == rules.rules.size()) {
        CaptureList captures;
        EXPECT_EXIT(matchStatement(statement, rules, captures), testing::ExitedWithCode(5), "");
        continue;
      }
      CaptureList captures;
      const Rule& chosen = matchStatement(statement, rules, captures);
      EXPECT_EQ(expected, static_cast<std::size_t>(&chosen - rules.rules.data()));
      EXPECT_EQ(capturedValues(wanted), capturedValues(captures));
    }
  }
}

class MatchStatementError : public InScratchDirectory {};

TEST_F(MatchStatementError, NoMatchingRuleIsError5) {
  std::unique_ptr<RuleSet> someRules = loadRules({"!print (%s)", "!end"});
  std::unique_ptr<RuleSet> noRules = loadRules({});
  CaptureList captures;
  EXPECT_EXIT(matchStatement("print a b", *someRules, captures), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(matchStatement("", *someRules, captures), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(matchStatement("end", *noRules, captures), testing::ExitedWithCode(5), "");
}
