// SPDX-License-Identifier: MIT
#include "definitions/tool_interface.h"

#include "dev/analysis/lint.h"
#include "dev/analysis/lint_generated.h"
#include "dev/analysis/trace.h"

#include "../../scratch_directory.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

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
    writeFile("t.def", definition);
    return *lintDefinition("t.def");
  }
};

// Each definition holds one mistake, which must be the one finding, at its line.
// Most of these small definitions have no empty rule, which empty-statement
// tells of; that finding is left out unless it is the case's own.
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
      {"a pair taken by a catch-all", "/.\n!(%x)\n!\n!(%a) (%b)\n!\n/.\n", LintClass::shadowedRule,
       4},
      {"emit lines under $", "/.\n!a\n!\n$exit\n+ int 21h\n$\n/.\n", LintClass::markerOutput, 4},
      {"conditional emit under a blank marker", "/.\n go\n&+ x\n \n/.\n", LintClass::markerOutput,
       2},
      {"condition without its &e", "/.\n!\n!\n!say (%x)\n  &in %1\n  &l\n  &+ mov dx, %1\n!\n/.\n",
       LintClass::conditionLeftSet, 5},
      {"&e before the last &i", "/.\n!\n!\n!end.\n  &ij\n  &e\n  &ij\n  &+ ret\n!\n/.\n",
       LintClass::conditionLeftSet, 7},
      {"!e without a group", "/.\n!\n!\n!(%v) := (%e)\n  !e %2\n+ mov %1, ax\n!\n/.\n",
       LintClass::evalWithoutGroup, 5},
      {"!E without text", "/.\n!\n!\n!again\n  !E\n!\n/.\n", LintClass::evalWithoutGroup, 5},
      {"list end with a blank, taken by no rule",
       "/.\n!\n!\n!proc (%n)((%p))\n  !E .params %2\n!\n!.params\n!\n!.params(%v): (%t)\n!\n/.\n",
       LintClass::generatedUnmatched, 5},
      {"list end with a blank, taken by the catch-all",
       "/.\n!\n!\n!call (%n)((%a))\n  !E .args %2\n+ call %1\n!\n!.args\n!\n"
       "!.args(%v), (%r)\n+ push %1\n  !E .args%2\n!\n!(%s)\n+ mov ax, %1\n!\n/.\n",
       LintClass::generatedUnmatched, 5},
      {"a statement no rule takes", "/.\n!\n!\n!-\n  !E - bx\n!\n/.\n",
       LintClass::generatedUnmatched, 5},
      {"a misspelt helper", "/.\n!\n!\n!.test (%a)= (%b)\n  !E .compare %1,%2\n!\n"
       "!.compar (%a),(%b)\n+ cmp %1, %2\n!\n/.\n", LintClass::generatedUnmatched, 5},
      {"a missing helper, left to the catch-all", "/.\n!\n!\n!.test (%a)= (%b)\n"
       "  !E .compare %1,%2\n!\n!(%x)\n+ mov ax, %1\n!\n/.\n", LintClass::generatedUnmatched, 5},
      {"empty statement to a word capture", "/.\n!(%s)\n+ mov ax, %1\n!\n/.\n",
       LintClass::emptyStatement, 2},
      {"empty statement to no rule", "/.\n!exit\n+ int 21h\n!\n/.\n", LintClass::emptyStatement,
       1},
      {"directive at the line start", "/.\n!\n!\n!(%v) := (%e)\n!e (%2)\n+ mov %1, ax\n!\n"
       "!exit\n+ int 21h\n!\n/.\n", LintClass::ruleEndedEarly, 5},
      {"string constant at the line start", "/.\n!\n!\n!write (%x)\n!\" %1\n+ mov dx, %1\n"
       "+ int 21h\n!\n/.\n", LintClass::ruleEndedEarly, 5},
      {"long header line", "org 100h ; " + std::string(250, 'x') + "\n/.\n!\n!\n/.\n",
       LintClass::longLine, 1},
      {"long pattern line", "/.\n!\n!\n!say " + std::string(252, 'x') + " (%x)\n!\n/.\n",
       LintClass::longLine, 4},
      {"long body line", "/.\n!\n!\n!say\n+ db \"" + std::string(250, 'x') + "\", 0\n!\n/.\n",
       LintClass::longLine, 5},
      {"< before <= in a helper family",
       "/.\n!\n!\n!if (%c)\n  !E ;t%1;\n!\n!;t(%a)<(%b);\n!\n!;t(%a)<=(%b);\n!\n/.\n",
       LintClass::shadowedRule, 9},
      {"a helper family twice", "/.\n!\n!\n!go (%x)\n  !E ;g %1;\n!\n!;g (%x);\n!\n!;g (%a);\n!\n/.\n",
       LintClass::shadowedRule, 9},
      {"one family's catch-all takes another's statement",
       "/.\n!\n!\n!go (%x)\n  !E ;num %1\n!\n!;n(%x)\n!\n/.\n", LintClass::helperCollision, 5},
      {"a condition step without its end marker",
       "/.\n!\n!\n!if (%c)\n  !E ;t%1\n!\n!;t(%a)<=(%b)\n+ jg x\n!\n!;t(%x)\n!\n/.\n",
       LintClass::generatedCut, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LintFinding> findings = lint(c.definition);
    if (c.kind != LintClass::emptyStatement)
      std::erase_if(findings, [](const LintFinding& finding) {
        return finding.kind == LintClass::emptyStatement;
      });
    ASSERT_EQ(1u, findings.size()) << describe(findings);
    EXPECT_EQ(lintClassName(c.kind), lintClassName(findings[0].kind)) << describe(findings);
    EXPECT_EQ(c.line, findings[0].line) << describe(findings);
  }
}

// Every statement a shadowed-rule finding quotes is one the later rule
// matches and the compile gives to the quoted earlier rule.
TEST_F(Lint, QuotesStatementsTheEarlierRuleTakes) {
  const struct {
    std::string definition;
    const char* text;  // the finding's text, where it is pinned
  } cases[] = {
      {"/.\n!.items(%e)\n!\n!.items$s(%n)$\n!\n/.\n",
       "rule never sees '.items$sx$': the rule at line 2 ('!.items(%e)') takes it first"},
      {"/.\n!.test (%a)= (%b)\n!\n!.test (%a)<= (%b)\n!\n/.\n",
       "rule never sees '.test x<= y': the rule at line 2 ('!.test (%a)= (%b)') takes it first"},
      {"/.\n!(%x)\n!\n!(%a) (%b)\n!\n/.\n",
       "rule never sees 'x y': the rule at line 2 ('!(%x)') takes it first"},
      {"/.\n!say (%s)\n!\n!say (%s) (%s)\n!\n!s(%x)\n!\n!say (%x)\n!\n/.\n", nullptr},
      {"/.\n!(%v) := (%e)\n!\n!x := (%e)\n!\n!call (%n)(%a)\n!\n!call (%n)((%a))\n!\n/.\n",
       nullptr},
      {"/.\n!if (%c)\n!\n!if (%c) then\n!\n!if(%c)then\n!\n/.\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    std::vector<LintFinding> findings = lint(c.definition);
    std::erase_if(findings, [](const LintFinding& finding) {
      return finding.kind != LintClass::shadowedRule;
    });
    ASSERT_FALSE(findings.empty());
    if (c.text != nullptr) {
      EXPECT_EQ(c.text, findings[0].text);
    }
    const std::unique_ptr<RuleSet> rules = loadDefinition("t.def");
    for (const LintFinding& finding : findings) {
      SCOPED_TRACE(finding.text);
      ASSERT_EQ(LintClass::shadowedRule, finding.kind);
      const Rule* later = nullptr;
      for (const Rule& rule : rules->rules)
        if (rule.line == finding.line)
          later = &rule;
      ASSERT_NE(nullptr, later);
      CaptureList captures;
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
  EXPECT_EQ("", describe(lint("/.\n!(%x)\n!\n!(%a)(%b)\n!\n/.\n")));
}

// A definition that uses every kind of line correctly, with the specific
// rules before the general ones.
TEST_F(Lint, FindsNothingInACorrectDefinition) {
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

// The orders the guide recommends: specific rules first, then a catch-all
// last, which takes what the others leave and is never reported, even when
// the rules before it leave it nothing.
TEST_F(Lint, FindsNothingInTheRecommendedOrders) {
  const struct {
    const char* what;
    std::string definition;
  } cases[] = {
      {"a word catch-all, then a catch-all last",
       "/.\n!\n!\n!say (%s)\n+ x\n!\n!(%s)\n+ mov ax, %1\n!\n!(%x)\n+ mov ax, %1\n!\n/.\n"},
      {"a pair, then a catch-all last", "/.\n!\n!\n!(%a) (%b)\n!\n!(%x)\n!\n/.\n"},
      {"an error catch-all that nothing reaches",
       "/.\n!\n!\n!(%s)\n+ mov ax, %1\n!\n!(%a) (%b)\n+ mov ax, %1\n!\n"
       "!(%x)\n+%%error \"not a statement: %1\"\n!\n/.\n"},
      {"expression groups through a generated prefix",
       "/.\n!\n!\n!(%v) := (%e)\n  !e (%2)\n+ mov %1, ax\n!\n"
       "!.e (%a) + (%b)\n+ add %0, %2\n!\n!.e (%a) - (%b)\n+ sub %0, %2\n!\n"
       "!.e (%s)\n+ mov %0, %1\n!\n!.e\n!\n!(%x)\n  !E .e %1\n!\n/.\n"},
      {"a list walked to its end",
       "/.\n!\n!\n!call (%n)((%a))\n  !E .args%2\n+ call %1\n!\n!.args\n!\n"
       "!.args(%v), (%r)\n+ push %1\n  !E .args%2\n!\n!.args(%v)\n+ push %1\n!\n/.\n"},
      {"a condition ended by the rule it hands on to",
       "/.\n!\n!\n!if (%c)\n  &in %1\n  !E .endif\n!\n!.endif\n  &e\n!\n/.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A source statement of 255 characters makes ".e TEXT" longer than zarvo
    // keeps of it, which is generated-cut's, not the order's (its cases are below).
    std::vector<LintFinding> findings = lint(c.definition);
    std::erase_if(findings, [](const LintFinding& finding) {
      return finding.kind == LintClass::generatedCut;
    });
    EXPECT_EQ("", describe(findings));
  }
}

// What lint passes over: a line that an earlier body line stops for the
// example, a language's own error, statements that stay within the cut or
// whose cut fails, families that keep to themselves, a line of 255.
TEST_F(Lint, PassesOverWhatNeverHappens) {
  const struct {
    const char* what;
    std::string definition;
  } cases[] = {
      {"&gt stops 'var : y' before the !E line (error 6)",
       "/.\n!\n!\n!var (%v): (%t)\n  !a %1 %2\n  &gt %1\n  !E $data %1 %3\n!\n"
       "@$data (%v) (%s)\n_ %1: resb 1\n@\n/.\n"},
      {"a helper that refuses the empty name first",
       "/.\n!\n!\n!var (%v): (%t)\n  !E ;m|%1\n  !E .data %1 %2;\n!\n"
       "!;m|\n  !E ;! a name is missing\n!\n!;m|(%x)\n!\n!.data (%v) (%t);\n!\n/.\n"},
      {"the language's own error", "/.\n!\n!\n!write (%x)\n  !E ;! write takes a \"string\"\n!\n/.\n"},
      {"a condition step that ends in its marker",
       "/.\n!\n!\n!if (%c)\n  !E ;t%1;\n!\n!;t(%a)<=(%b);\n+ jg x\n!\n!;t(%x)\n!\n/.\n"},
      {"a condition step a source line cannot make too long",
       "/.\n!\n!\n!while (%c)\n  !E ;t%1\n!\n!;t(%a)<=(%b)\n!\n!;t(%x)\n!\n/.\n"},
      {"an !a that stops a long name first",
       "/.\n!\n!\n!use (%s)\n  !a .use.%1 byte\n  !E ;u %1\n!\n@;u (%s)\n@\n/.\n"},
      {"a cut name that &gt refuses",
       "/.\n!\n!\n!var (%v): (%t)\n  !a %1 %2\n  !E ;data %1\n!\n@;data (%v)\n  &gt %1\n"
       "_ %1: resb 1\n@\n/.\n"},
      {"one family's steps and catch-all",
       "/.\n!\n!\n!n (%x)\n  !E ;n|%1;\n!\n!;n|0(%x);\n  !E ;n|%1;\n!\n!;n|;\n!\n"
       "!;n(%x)\n  !E ;! a number holds only digits\n!\n/.\n"},
      {"a line of 255", "/.\n!\n!\n!say\n+ db \"" + std::string(245, 'x') + "\", 0\n!\n/.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ("", describe(lint(c.definition)));
  }
}

// The advice of eval-without-group: "!E" for a text that reads as a
// statement a rule takes, a group for one that does not.
TEST_F(Lint, EvalAdviceFitsTheText) {
  EXPECT_EQ("5: '!e ;ex|%1;' has no parenthesised group, so for 'eval x' it computes nothing: "
            "'!e' runs only the groups in parentheses; its text reads as the statement ';ex|x;', "
            "which the rule at line 7 ('!;ex|(%x);') takes: write '!E ;ex|%1;' to run it "
            "[-Weval-without-group]\n",
            describe(lint("/.\n!\n!\n!eval (%e)\n  !e ;ex|%1;\n!\n!;ex|(%x);\n+ ex %1\n!\n/.\n")));
  // A catch-all takes any text; that says nothing of what the line meant.
  EXPECT_EQ("5: '!e %2' has no parenthesised group, so for 'x := y' it computes nothing: '!e' "
            "runs only the groups in parentheses; write '!e (%2)' [-Weval-without-group]\n",
            describe(lint("/.\n!\n!\n!(%v) := (%e)\n  !e %2\n+ mov %1, ax\n!\n"
                          "!(%s)\n+ mov ax, %1\n!\n/.\n")));
  // A rule no example reaches reads the text with its own example (which the
  // fuzzer found read after it was freed); the catch-all above takes it.
  EXPECT_EQ("6: rule never sees 'eval x': the rule at line 4 ('!(%x)') takes it first "
            "[-Wshadowed-rule]\n"
            "7: '!e ;ex|%1;' has no parenthesised group, so it computes nothing: '!e' runs only "
            "the groups in parentheses; write '!e (;ex|%1;)' [-Weval-without-group]\n",
            describe(lint("/.\n!\n!\n!(%x)\n!\n!eval (%e)\n  !e ;ex|%1;\n!\n!;ex|(%x);\n!\n/.\n")));
}

// long-line is told of where the loader cuts: the rule keeps 255 characters.
TEST_F(Lint, LongLineIsWhereTheLoaderCuts) {
  const std::string body = "+ db \"" + std::string(300, 'x') + "\", 0";
  const std::vector<LintFinding> findings = lint("/.\n!\n!\n!say\n" + body + "\n!\n/.\n");
  ASSERT_EQ(1u, findings.size()) << describe(findings);
  EXPECT_EQ("this body line is 310 characters long; zarvo reads only its first 255, up to "
            "'...xxxxxxxxxxxxxxxxxxxx', and drops the rest without a word; split the line or "
            "shorten it",
            findings[0].text);
  const std::unique_ptr<RuleSet> rules = loadDefinition("t.def");
  ASSERT_EQ(2u, rules->rules.size());
  EXPECT_EQ(body.substr(0, 255), rules->rules[1].body[0]);
  // CR LF, CR and a last line without its end count as the loader counts them.
  EXPECT_EQ(5u, lint("/.\r\n!\r!\n!say\r\n" + body + "\r\n!\r\n/.")[0].line);
}

// "# lint: allow CLASS..." right above a rule silences those classes in that
// rule only; zarvo skips the line as the comment it is.
TEST_F(Lint, AllowCommentSilencesOneRule) {
  const std::string definition = "/.\n!\n!\n!(%x)\n!\n"
                                 "# the statement that ends a program\n"
                                 "# lint: allow shadowed-rule, condition-left-set\n"
                                 "!end.\n  &ij\n!\n"
                                 "!stop\n  &ij\n!\n"
                                 "#lint: allow no-class\n!exit\n int 21h\n!\n/.\n";
  EXPECT_EQ("11: rule never sees 'stop': the rule at line 4 ('!(%x)') takes it first "
            "[-Wshadowed-rule]\n"
            "12: '&ij' sets a condition that no '&e' below it ends: it stays set after the "
            "statement, and the '&+', '&u', '&o' and '&g' lines of the statements after it "
            "obey it; end it with '&e' [-Wcondition-left-set]\n"
            "15: rule never sees 'exit': the rule at line 4 ('!(%x)') takes it first "
            "[-Wshadowed-rule]\n",
            describe(lint(definition)));
  const std::unique_ptr<RuleSet> rules = loadDefinition("t.def");
  ASSERT_EQ(5u, rules->rules.size());
  EXPECT_EQ(8u, rules->rules[2].line);
}

// A directive at the line start is told of once; the rules below it are read
// as their writer meant, so its rule's other mistakes are still found and
// nothing else is.
TEST_F(Lint, RuleEndedEarlyGivesNoCascade) {
  const std::string definition = "/.\n!\n!\n"
                                 "!(%v) := (%e)\n"
                                 "  &gt %1\n"
                                 "!e (%2)\n"
                                 "+ mov %3 %1, ax\n"
                                 "+ mov %4, 0\n"
                                 "!\n"
                                 "!while (%c)\n  &u\n  &gj\n+%2_top:\n!\n"
                                 "!wend\n  &gj\n+ jmp %1_top\n  &o\n!\n/.\n";
  EXPECT_EQ("6: '!e (%2)' begins with the marker '!', so it ends the rule at line 4 "
            "('!(%v) := (%e)') and the lines below it are read as rules of their own; indent "
            "it by a blank [-Wrule-ended-early]\n"
            "8: %4: the pattern makes 2 captures and the &g lines above add 1; %4 is always "
            "empty [-Wcapture-number]\n",
            describe(lint(definition)));
}

namespace {

// What the compiler did with one statement: every statement matched
// (generated ones too) with the rule that took it, the lines written, and
// the error that ended the run.
struct StatementRun {
  std::vector<std::string> statements;
  std::vector<std::uint32_t> ruleLines;
  std::size_t linesWritten = 0;
  int exitCode = -1;  // -1: the statement compiled
  std::int16_t conditionState = 0;
};

StatementRun observed;

struct RunEnded {};

void endRun(int code) {
  observed.exitCode = code;
  throw RunEnded{};
}

const RunObserver recordingObserver = {
    [](std::string_view) {},
    [] {},
    [] {},
    [](std::string_view statement, const RuleSet&) {
      observed.statements.emplace_back(statement);
    },
    [](const Rule& rule, const CaptureList&) { observed.ruleLines.push_back(rule.line); },
    [] {},
    [](const Rule&, std::size_t) {},
    [](std::string_view) {},
    [](std::string_view) {},
    [](int, const std::string*) {},
};

// Compiles one statement, as a source line of its own, under the definition.
StatementRun compileStatement(const RuleSet& rules, std::string_view statement) {
  observed = StatementRun{};
  beginDiscardedRun();
  state.observer = &recordingObserver;
  state.codeFile.lineWritten = [](const TextFile&, std::string_view) { ++observed.linesWritten; };
  state.dataFile.lineWritten = state.codeFile.lineWritten;
  state.currentRules = &rules;
  exitHook = endRun;
  try {
    runStatements({statement});
  } catch (const RunEnded&) {
  }
  exitHook = nullptr;
  state.observer = nullptr;
  observed.conditionState = state.conditionState;
  return observed;
}

}  // namespace

// Each finding of the classes of meaning is checked against the compiler: a
// statement it quotes is compiled and must do what the finding says, and the
// loader must end a rule where rule-ended-early says it does.
TEST_F(Lint, NewFindingsDoWhatTheySay) {
  const std::string definitions[] = {
      "/.\n!\n!\n!say (%x)\n  &in %1\n  &l\n  &+ mov dx, %1\n!\n!(%s)\n  !e %1\n!\n/.\n",
      "/.\n!\n!\n!proc (%n)((%p))\n  !E .params %2\n!\n!.params\n!\n!.params(%v): (%t)\n!\n/.\n",
      "/.\n!\n!\n!call (%n)((%a))\n  &u\n  &gj\n  !E .args %2\n+ call %1\n!\n!.args\n!\n"
      "!.args(%v), (%r)\n+ push %1\n  !E .args%2\n!\n!(%s)\n+ mov ax, %1\n!\n/.\n",
      "/.\n!-\n  !E - bx\n!\n!(%x)\n  &ij\n+ x\n!\n/.\n",
      "/.\n!exit\n+ int 21h\n!\n/.\n",
      "/.\n!\n!\n!.test (%a)= (%b)\n  !E .compare %1,%2\n!\n!.compar (%a),(%b)\n!\n"
      "!if (%c)\n  !E .tst %1\n!\n!(%x)\n!\n/.\n",
      "/.\n!\n!\n!(%v) := (%e)\n!e (%2)\n+ mov %1, ax\n!\n!write (%x)\n!\" %1\n+ int 21h\n!\n/.\n",
      "/.\n!\n!\n!go (%x)\n  !E ;num %1\n!\n!name (%v)\n  !E ;named %1\n!\n!;n(%x)\n!\n/.\n",
      "/.\n!\n!\n!if (%c)\n  &u\n  &gj\n  !E ;t%1\n!\n!;t(%a)<=(%b)\n  &gj\n+ jg %3\n!\n"
      "!;t(%x)\n!\n/.\n",
  };
  std::size_t checked = 0;
  for (const std::string& definition : definitions) {
    SCOPED_TRACE(definition);
    const std::vector<LintFinding> findings = lint(definition);
    const std::unique_ptr<RuleSet> rules = loadDefinition("t.def");
    for (const LintFinding& finding : findings) {
      SCOPED_TRACE(finding.text);
      const StatementRun run = compileStatement(
          *rules, finding.kind == LintClass::emptyStatement ? "" : finding.example);
      switch (finding.kind) {
      case LintClass::conditionLeftSet:
        ASSERT_FALSE(finding.example.empty());
        EXPECT_EQ(-1, run.exitCode);
        EXPECT_NE(0, run.conditionState);
        break;
      case LintClass::evalWithoutGroup:
        ASSERT_FALSE(finding.example.empty());
        EXPECT_EQ(-1, run.exitCode);
        EXPECT_EQ(1u, run.statements.size());
        break;
      case LintClass::generatedUnmatched:
        ASSERT_EQ(2u, run.statements.size());
        EXPECT_EQ(finding.generated, run.statements[1]);
        if (finding.text.ends_with("error 5")) {
          EXPECT_EQ(5, run.exitCode);
        } else {
          ASSERT_EQ(2u, run.ruleLines.size());
          EXPECT_EQ(rules->rules.back().line, run.ruleLines[1]);
        }
        break;
      case LintClass::helperCollision:
        ASSERT_EQ(2u, run.statements.size());
        EXPECT_EQ(finding.generated, run.statements[1]);
        ASSERT_EQ(2u, run.ruleLines.size());
        EXPECT_EQ(finding.earlierLine, run.ruleLines[1]);
        break;
      case LintClass::generatedCut: {
        // The statement quoted, grown past the limit in its last capture and
        // cut there, still goes to the rule named.
        const std::string cut =
            (finding.generated + std::string(300, 'y')).substr(0, generatedStatementLimit("!E "));
        CaptureList captures;
        EXPECT_EQ(finding.earlierLine, matchStatement(cut, *rules, captures).line);
        EXPECT_EQ(-1, run.exitCode);
        break;
      }
      case LintClass::emptyStatement:
        if (finding.text.starts_with("no rule")) {
          EXPECT_EQ(5, run.exitCode);
        } else {
          ASSERT_EQ(1u, run.ruleLines.size());
          EXPECT_EQ(finding.line, run.ruleLines[0]);
          EXPECT_LT(0u, run.linesWritten);
        }
        break;
      case LintClass::ruleEndedEarly: {
        // The loader ends the rule named at the line the finding is at, once
        // the lines of the findings above it are indented as meant.
        std::vector<std::string> lines;
        for (std::size_t from = 0; from < definition.size();) {
          const std::size_t end = definition.find('\n', from);
          lines.push_back(definition.substr(from, end - from));
          from = end + 1;
        }
        for (const LintFinding& above : findings)
          if (above.kind == LintClass::ruleEndedEarly && above.line < finding.line)
            lines[above.line - 1].insert(0, 1, ' ');
        const std::unique_ptr<RuleSet> meant = loadDefinitionLines("t.def", lines);
        const auto ended = std::find_if(
            meant->rules.begin(), meant->rules.end(),
            [&](const Rule& rule) { return rule.line == finding.earlierLine; });
        ASSERT_NE(meant->rules.end(), ended);
        EXPECT_EQ(finding.line, ended->line + ended->body.size() + 1);
        break;
      }
      default:
        ADD_FAILURE() << "unexpected finding";
        continue;
      }
      ++checked;
    }
  }
  EXPECT_EQ(15u, checked);
}

// lint reads a definition once, so a FIFO or a pipe gives the findings of the
// file itself (the definition is one of every class's mistakes at once).
TEST_F(Lint, ReadsPipesAndFifosOnce) {
  const std::string definition = "/.\n!say (%s)\n  !A %1\n+%define msg %1\n!\n"
                                 "!(%v) := (%e)\n!e (%2)\n+ mov %1, ax\n!\n"
                                 "!.test (%a)= (%b)\n!\n!.test (%a)<= (%b)\n!\n/. \n";
  const std::string expected = describe(lint(definition));
  ASSERT_NE("", expected);
  auto writeAll = [&](int descriptor) {
    std::string_view rest = definition;
    while (!rest.empty()) {
      const ssize_t written = write(descriptor, rest.data(), rest.size());
      if (written <= 0)
        break;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    close(descriptor);
  };

  ASSERT_EQ(0, mkfifo("fifo.def", 0600));
  std::thread fifoWriter([&] { writeAll(open("fifo.def", O_WRONLY)); });
  const std::optional<std::vector<LintFinding>> fromFifo = lintDefinition("fifo.def");
  fifoWriter.join();
  ASSERT_TRUE(fromFifo.has_value());
  EXPECT_EQ(expected, describe(*fromFifo));

  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  std::thread pipeWriter([&] { writeAll(ends[1]); });
  const std::optional<std::vector<LintFinding>> fromPipe =
      lintDefinition("/dev/fd/" + std::to_string(ends[0]));
  pipeWriter.join();
  close(ends[0]);
  ASSERT_TRUE(fromPipe.has_value());
  EXPECT_EQ(expected, describe(*fromPipe));
}
