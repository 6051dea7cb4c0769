// SPDX-License-Identifier: MIT
#include "definitions/tool_interface.h"

#include "../scratch_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The first rule a plain walk over the file finds, which is what "first
// rule that takes" means.
std::optional<std::size_t> firstByWalk(const std::vector<std::string>& patterns,
                                       std::string_view statement) {
  CaptureList captures;
  for (std::size_t i = 0; i < patterns.size(); ++i)
    if (matchRule(statement, patterns[i], captures))
      return i;
  return std::nullopt;
}

}  // namespace

// Keywords sharing their starts, rules found by a later literal run only,
// catch-alls, a rule that matches nothing (a blank after the marker), and
// statements with leading blanks: the index's choice is the walk's, and the
// engine's where it finds one.
TEST(ToolInterface, TheIndexFindsTheFirstRuleThatTakesAStatement) {
  const std::vector<std::string> patterns = {
      "!print (%x)", "!printer", "! never", "!(%a) = (%b)+1", "!pr(%x)",
      "!if (%c) then", "!(%s) := (%t)", "!x", "!(%any)", "!end"};
  std::vector<std::string> lines = {"/."};
  for (const std::string& pattern : patterns) {
    lines.push_back(pattern);
    lines.push_back(pattern.substr(0, 1));
  }
  const LoadedDefinition loaded("t.def", lines);
  const RuleFinder finder = makeRuleFinder(loaded.view());
  const PatternRules byPattern(patterns);
  const std::string statements[] = {"print 1", "printer",   "  printer", "prx",   "a = b+1",
                                    "if a then", "a := b", "x",         "end",   "x := 1",
                                    "never",   " never",    "",          "p",     "print"};
  for (const std::string& statement : statements) {
    SCOPED_TRACE(statement);
    const std::optional<std::size_t> walked = firstByWalk(patterns, statement);
    CaptureList captures;
    EXPECT_EQ(walked, firstRuleTaking(finder, statement, patterns.size(), captures));
    EXPECT_EQ(walked, byPattern.firstTaking(statement));
    if (walked) {
      EXPECT_EQ(&loaded.rules()[*walked], &matchStatement(statement, *loaded.view().forEngine(),
                                                          captures));
      // Only rules before the one asked for count.
      EXPECT_EQ(std::nullopt, firstRuleTaking(finder, statement, *walked, captures));
    }
  }
}

class Outline : public InScratchDirectory {};

TEST_F(Outline, GivesTheHeadersEndAndEachRuleAsRead) {
  writeFile("t.def", "org 100h\n/.\n!a (%x)\n+ x\n  !i %1\n!\n@b\n@\n/.\nafter\n");
  const DefinitionOutline outline = outlineDefinition("t.def");
  EXPECT_EQ(2u, outline.headerEnd);
  ASSERT_EQ(2u, outline.rules.size());
  EXPECT_EQ(3u, outline.rules[0].line);
  EXPECT_EQ("!a (%x)", outline.rules[0].pattern);
  EXPECT_EQ((std::vector<std::string>{"+ x", "  !i %1"}), outline.rules[0].body);
  EXPECT_EQ(7u, outline.rules[1].line);
  EXPECT_TRUE(outline.rules[1].body.empty());

  writeFile("none.def", "org 100h\n");
  EXPECT_EQ(0u, outlineDefinition("none.def").headerEnd);
}

TEST(ToolInterface, LiteralPrefixEndsAtABlankOrAParenthesis) {
  const struct {
    std::string pattern;
    std::string prefix;
  } cases[] = {{"!print (%x)", "print"}, {"!a(%x)", "a"},  {"!(%x)", ""},
               {"! x", ""},              {"!", ""},        {"", ""},
               {"!x:=(%y", "x:="},       {"!end", "end"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.prefix, literalPrefix(c.pattern)) << c.pattern;
}
