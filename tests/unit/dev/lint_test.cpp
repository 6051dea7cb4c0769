/*
 * Feeds small rule definitions to the linter and checks the kind, line and text of what it
 * reports. Each definition is written to t.def in a scratch directory and linted from there. Some
 * tests hold one mistake per definition, others check that correct definitions give no finding.
 * For shadowed rules the quoted example is also run through the real rule matcher, so that the
 * linter and the matching of statements cannot drift apart.
 */
#include "dev/dev.h"

#include "../scratch_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives one line per finding, such as "3: text [-Wname]", and an empty string for none, so a test
// can compare with "" and print the unexpected findings when it fails.
std::string describe(const std::vector<LintFinding>& findings) {
  std::string text;
  for (const LintFinding& finding : findings)
    text += std::to_string(finding.line) + ": " + finding.text + " [-W" +
            std::string(lintClassName(finding.kind)) + "]\n";
  return text;
}

}  // namespace

class Lint : public InScratchDirectory {
protected:
  std::vector<LintFinding> lint(const std::string& definition) {
    // t.def stays in the scratch directory after the call, and a test may load the same definition
    // again from it. The next call overwrites it.
    writeFile("t.def", definition);
    return lintDefinition("t.def");
  }
};

// Each definition holds one mistake, which must be the one finding, at its line.
TEST_F(Lint, NamesEachMistakeAtItsLine) {
  const struct {
    const char* what;
    std::string definition;
    LintClass kind;
    std::uint32_t line;
  } cases[] = {
      {"misspelt directive", "/.\n!say (%s)\n  !A %1 word\n!\n/.\n", LintClass::unknownDirective,
       3},
      {"directive without letter", "/.\n!say\n+ x\n !\n!\n/.\n", LintClass::unknownDirective, 4},
      {"misspelt label command", "/.\n!if\n  &u\n  &jg\n+ jne %1\n!\n/.\n",
       LintClass::unknownControl, 4},
      {"letters differ in case", "/.\n!if\n  &gJ\n!\n/.\n", LintClass::unknownControl, 3},
      {"no such test", "/.\n!if\n  &iq %1\n!\n/.\n", LintClass::unknownControl, 3},
      {"emit line without +", "/.\n!exit\n+ mov ax, 4C00h\n int 21h\n!\n/.\n", LintClass::noClass,
       4},
      {"tab-indented emit line", "/.\n!exit\n\t+ int 21h\n!\n/.\n", LintClass::noClass, 3},
      {"%define for %%define", "/.\n!x\n+%define one 1\n!\n/.\n", LintClass::percentForm, 3},
      {"% before a quote", "/.\n!x\n+ db \"50%\"\n!\n/.\n", LintClass::percentForm, 3},
      {"% ends the line", "/.\n!x\n+ 100%\n!\n/.\n", LintClass::percentForm, 3},
      {"%xd in a typed emit line", "/.\n!x\n_ %xd 1\n!\n/.\n", LintClass::percentForm, 3},
      {"%d in a conditional emit line", "/.\n!x\n  &ij\n  &+%d\n  &e\n!\n/.\n",
       LintClass::percentForm, 4},
      {"capture past the pattern's", "/.\n!(%a) = (%b)\n+ mov ax, %3\n!\n/.\n",
       LintClass::captureNumber, 3},
      {"capture past the &g ones", "/.\n!if (%c)\n  &u\n  &gj\n+ jne %2\n+ jne %3\n!\n/.\n",
       LintClass::captureNumber, 6},
      {"size form of a missing capture", "/.\n!x (%a)\n+ %2d\n!\n/.\n", LintClass::captureNumber,
       3},
      {"!s number with a trailing blank", "/.\n!use (%f)\n  !s %1 \n!\n/.\n",
       LintClass::captureNumber, 3},
      {"string constant past the captures", "/.\n!w (%x)\n  !\" %2\n!\n/.\n",
       LintClass::captureNumber, 3},
      {"&gt past the captures", "/.\n!(%v) := (%e)\n  &gt %3\n!\n/.\n", LintClass::captureNumber,
       3},
      {"!c digit past the captures", "/.\n!(%n)((%a))\n  !c3 %2 \"n,\"\n!\n/.\n",
       LintClass::captureNumber, 3},
      {"missing first /.", "org 100h\n# rules\n!exit\n+ int 21h\n!\n/.\n", LintClass::sectionEnd,
       2},
      {"missing first /. before a pattern", "org 100h\n!exit\n+ int 21h\n!\n",
       LintClass::sectionEnd, 2},
      {"/. with a trailing blank", "org 100h\n/. \n!exit\n+ int 21h\n!\n/.\n",
       LintClass::sectionEnd, 2},
      {"/. with a leading blank", "org 100h\n /.\n!exit\n+ int 21h\n!\n/.\n", LintClass::sectionEnd,
       2},
      {"last /. with a trailing tab", "/.\n!exit\n+ int 21h\n!\n/.\t\n", LintClass::sectionEnd, 5},
      {"last rule without an end line", "/.\n!exit\n+ int 21h\n/.\n", LintClass::sectionEnd, 4},
      {"no last /.", "/.\n!exit\n+ int 21h\n!\n", LintClass::sectionEnd, 4},
      {"header never closed", "org 100h\nSEGMENT CODE\n", LintClass::sectionEnd, 2},
      {"catch-all first", "/.\n!.items(%e)\n!\n!.items$s(%n)$\n!\n/.\n", LintClass::shadowedRule,
       4},
      {"prefix operator first", "/.\n!(%a)= (%b)\n!\n!(%a)<= (%b)\n!\n/.\n",
       LintClass::shadowedRule, 4},
      {"a rule twice", "/.\n!exit\n!\n# again\n!exit\n!\n/.\n", LintClass::shadowedRule, 5},
      {"rest of the statement first", "/.\n!print (%e)\n!\n!print (%a), (%b)\n!\n/.\n",
       LintClass::shadowedRule, 4},
      {"two words taken by a pair", "/.\n!(%a) (%b)\n!\n!(%x)\n!\n/.\n", LintClass::shadowedRule,
       4},
      {"emit lines under $", "/.\n!a\n!\n$exit\n+ int 21h\n$\n/.\n", LintClass::markerOutput, 4},
      {"conditional emit under a blank marker", "/.\n go\n&+ x\n \n/.\n", LintClass::markerOutput,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LintFinding> findings = lint(c.definition);
    // Exactly one finding is wanted, so a mistake that sets off a second, follow-on finding fails
    // too. The assertion also guards the findings[0] below.
    ASSERT_EQ(1u, findings.size()) << describe(findings);
    // Comparing the names instead of the enum values makes a failure show readable class names.
    EXPECT_EQ(lintClassName(c.kind), lintClassName(findings[0].kind)) << describe(findings);
    EXPECT_EQ(c.line, findings[0].line) << describe(findings);
  }
}

// Every statement a shadowed-rule finding quotes is one the later rule
// matches and the compile gives to the quoted earlier rule.
TEST_F(Lint, QuotesStatementsTheEarlierRuleTakes) {
  // Where the text is null the definition may give several findings, and only the agreement with
  // the matcher is checked.
  const struct {
    std::string definition;
    const char* text;  // the finding's text, where it is pinned
  } cases[] = {
      {"/.\n!.items(%e)\n!\n!.items$s(%n)$\n!\n/.\n",
       "rule never sees '.items$sx$': the rule at line 2 ('!.items(%e)') takes it first"},
      {"/.\n!.test (%a)= (%b)\n!\n!.test (%a)<= (%b)\n!\n/.\n",
       "rule never sees '.test x<= y': the rule at line 2 ('!.test (%a)= (%b)') takes it first"},
      {"/.\n!(%a) (%b)\n!\n!(%x)\n!\n/.\n",
       "rule never sees 'x y': the rule at line 2 ('!(%a) (%b)') takes it first"},
      {"/.\n!say (%s)\n!\n!say (%s) (%s)\n!\n!s(%x)\n!\n!say (%x)\n!\n/.\n", nullptr},
      {"/.\n!(%v) := (%e)\n!\n!x := (%e)\n!\n!call (%n)(%a)\n!\n!call (%n)((%a))\n!\n/.\n",
       nullptr},
      {"/.\n!if (%c)\n!\n!if (%c) then\n!\n!if(%c)then\n!\n/.\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    const std::vector<LintFinding> findings = lint(c.definition);
    ASSERT_FALSE(findings.empty());
    if (c.text != nullptr) {
      EXPECT_EQ(c.text, findings[0].text);
    }
    // Reads the file that lint() has just written, so the line numbers of rules and findings refer
    // to the same text.
    const std::unique_ptr<RuleSet> rules = loadDefinition("t.def");
    for (const LintFinding& finding : findings) {
      SCOPED_TRACE(finding.text);
      ASSERT_EQ(LintClass::shadowedRule, finding.kind);
      // A finding carries the line of the rule that is never reached, and that line is how the
      // rule is found again in the loaded set.
      const Rule* later = nullptr;
      for (const Rule& rule : rules->rules)
        if (rule.line == finding.line)
          later = &rule;
      ASSERT_NE(nullptr, later);
      CaptureList captures;
      // Both halves are needed. The example must fit the later rule on its own, or it would prove
      // nothing about that rule, and the whole rule set must still hand it to the earlier rule the
      // finding names.
      EXPECT_TRUE(matchRule(finding.example, later->pattern, captures));
      const Rule& taker = matchStatement(finding.example, *rules, captures);
      EXPECT_EQ(finding.earlierLine, taker.line);
      EXPECT_EQ(finding.earlierPattern, taker.pattern);
    }
  }
}

// "xy" is no statement of "(%a)(%b)" (its first capture needs a "(" after
// it), so that the catch-all takes it says nothing about the later rule.
TEST_F(Lint, QuotesOnlyStatementsTheRuleItselfMatches) {
  // Both rules begin with a capture, but an example for the second has to contain the "(" its
  // pattern asks for.
  EXPECT_EQ("", describe(lint("/.\n!(%x)\n!\n!(%a)(%b)\n!\n/.\n")));
}

// A definition that uses every kind of line correctly, with the specific
// rules before the general ones.
TEST_F(Lint, FindsNothingInACorrectDefinition) {
  // Several lines stand close to a mistake the linter reports. A single % is right in the header,
  // while emit lines need %%define and 100%%. The end line of a rule may carry more text, as in
  // "!end of while". The "<= " rule comes before the "= " rule, and .items$s before .items, so
  // neither pair shadows. In the .test rules the pattern gives two captures and &gj the third,
  // which makes %3 valid, and %0 is accepted too. After the last "/." even a "/. " with a trailing
  // blank is ignored.
  const std::string definition =
      "org 100h\n"
      "%define zero_word dw 0\n"
      "/.\n"
      "# comments and blank lines between rules\n"
      "\n"
      "!\n"
      "!\n"
      "!var (%v): (%t)\n"
      "  !a %1 %2\n"
      "+%%define %1 [_%1]\n"
      "  !E .data %1\n"
      "!\n"
      "@.data (%v)\n"
      "  &gt %1\n"
      "_ %1: zero_%2\n"
      "@\n"
      "!write (%x)\n"
      "  # a comment inside a body\n"
      "  !\" %1\n"
      "\n"
      "\t \n"
      "+ mov dx, %1 ; 100%% sure\n"
      "!\n"
      "!while (%c)\n"
      "  &u\n"
      "  &gj\n"
      "+%2_top:\n"
      "  !E .test %1\n"
      "!end of while\n"
      "!.test (%a)<= (%b)\n"
      "  !e (%2)\n"
      "  &gj\n"
      "+ jg %3\n"
      "!\n"
      "!.test (%a)= (%b)\n"
      "  &gj\n"
      "+ jne %3\n"
      "!\n"
      "!.items$s(%n)$\n"
      "!\n"
      "!.items(%e)\n"
      "  &in %1\n"
      "  &l\n"
      "  &+ mov ax, %1\n"
      "  &e\n"
      "!\n"
      "!proc (%n)((%p))\n"
      "  !a %1 proc\n"
      "  !v %2 \"n:t,\"\n"
      "  !d int word\n"
      "  !i lib.abc\n"
      "  !s %1\n"
      "+ push %0\n"
      "!\n"
      "!(%n)((%a))\n"
      "  !c1 %2 \"n,\"\n"
      "_ call %1\n"
      "!\n"
      "$declare (%v)\n"
      "  !a %1 word\n"
      "$\n"
      "!(%s)\n"
      "+ mov %0, %1\n"
      "!\n"
      "/.\n"
      "after the end nothing is read: /. \n";
  EXPECT_EQ("", describe(lint(definition)));
}
