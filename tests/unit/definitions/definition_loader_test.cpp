// SPDX-License-Identifier: MIT
#include "definitions/definitions.h"

#include "../scratch_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SourceExtension, TakesTheLastDotOfTheFileNamePart) {
  const struct {
    const char* name;
    const char* extension;
  } cases[] = {
      {"prog.abc", ".abc"},      {"prog", ""},           {"prog.", "."},
      {"a.b.c", ".c"},           {".abc", ".abc"},       {"prog.text", ".text"},
      {"dir.x/prog", ""},        {"dir.x\\prog", ""},    {"C:prog", ""},
      {"C:\\work\\TEST.PAS", ".PAS"}, {"d:x.y", ".y"},   {"lib/x.ABC", ".ABC"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.extension, sourceExtension(c.name));
  }
}

namespace {

struct LoadedRule {
  std::string pattern;
  std::vector<std::string> body;
  bool operator==(const LoadedRule&) const = default;
};

std::vector<LoadedRule> loadedRules(const RuleSet& rules) {
  std::vector<LoadedRule> loaded;
  for (const Rule& rule : rules.rules)
    loaded.push_back({rule.pattern, rule.body});
  return loaded;
}

}  // namespace

class DefinitionLoader : public InScratchDirectory {};

TEST_F(DefinitionLoader, ReadsHeaderLinesAndRules) {
  const struct {
    std::string file;
    std::vector<std::string> header;
    std::vector<LoadedRule> rules;
  } cases[] = {
      {"org 100h\r\n\r\n# kept\r\n /.\r\n/.\r\n#c\r\n!\r\n!\r\n!exit\r\n +mov ax, 4C00h\r\n"
       "!end of exit\r\n/.\r\n!never\r\n!\r\n",
       {"org 100h", "", "# kept", " /."},
       {{"!", {}}, {"!exit", {" +mov ax, 4C00h"}}}},
      {"/.\n/.\n", {}, {}},
      // an indented directive is a body line; one at the line start ends the rule
      {"/.\n!print (%s)\n+x\n  !a %1 word\n!\n/.\n", {}, {{"!print (%s)", {"+x", "  !a %1 word"}}}},
      {"/.\n!print (%s)\n+x\n!a %1 word\n/.\n", {}, {{"!print (%s)", {"+x"}}}},
      // comment lines are skipped between rules only
      {"/.\n   # note\n!a\n   # note\n!\n/.\n", {}, {{"!a", {"   # note"}}}},
      // blank lines between rules are skipped; after a pattern line they are body lines
      {"/.\n\n   \n!a\n\n   \n+x\n!\n\n@b\n@\n/.\n", {}, {{"!a", {"", "   ", "+x"}}, {"@b", {}}}},
      // the end line may be anything that starts with the marker
      {"/.\n!a\n!!!\n!b\n!end\n/.\n", {}, {{"!a", {}}, {"!b", {}}}},
      // a pattern line that starts with a blank has the blank as its marker
      {"/.\n go\n+x\n \n/.\n", {}, {{" go", {"+x"}}}},
      // the end line "/." of a "/" rule also closes the section
      {"/.\n/go\n+x\n/.\n!never\n!\n/.\n", {}, {{"/go", {"+x"}}}},
      // the end of the file closes the header, the section and the rule
      {"h1\nh2", {"h1", "h2"}, {}},
      {"/.\n!a\n+x", {}, {{"!a", {"+x"}}}},
      {"/.\n!a\n+x\n!\n#c", {}, {{"!a", {"+x"}}}},
      // line ends: CR LF, LF and CR alike; long lines cut to 255
      {"h\r/.\r!a\r+x\r\n!\n/.", {"h"}, {{"!a", {"+x"}}}},
      {std::string(300, 'h') + "\n/.\n!" + std::string(300, 'p') + "\n!\n/.\n",
       {std::string(255, 'h')},
       {{"!" + std::string(254, 'p'), {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile("t.def", c.file);
    std::unique_ptr<RuleSet> rules = loadDefinition("t.def");
    EXPECT_EQ(c.header, rules->header);
    EXPECT_EQ(c.rules, loadedRules(*rules));
  }
}

// Header, comment, blank and end lines all count, whatever ends them.
TEST_F(DefinitionLoader, KeepsTheLineOfEachPattern) {
  writeFile("t.def", "h1\r\nh2\n/.\r# c\n\n!a\n+x\n\n!\n   \n@b (%s)\r\n@\r!c\n");
  std::unique_ptr<RuleSet> rules = loadDefinition("t.def");
  EXPECT_EQ("t.def", rules->name);
  std::vector<std::uint32_t> lines;
  for (const Rule& rule : rules->rules)
    lines.push_back(rule.line);
  EXPECT_EQ((std::vector<std::uint32_t>{6, 11, 13}), lines);
}

TEST_F(DefinitionLoader, SelectsOneSlotPerExtension) {
  writeFile("abc.def", "abc header\n/.\n!a\n!\n/.\n");
  writeFile("ABC.def", "ABC header\n/.\n!b\n!\n/.\n");
  const RuleSet* lower = selectDefinition("prog.abc");
  ASSERT_NE(nullptr, lower);
  ASSERT_EQ(1u, lower->rules.size());
  EXPECT_EQ("!a", lower->rules[0].pattern);
  // Once loaded, the file is not read again.
  writeFile("abc.def", "changed\n/.\n/.\n");
  EXPECT_EQ(lower, selectDefinition("lib\\other.abc"));
  const RuleSet* upper = selectDefinition("b.ABC");
  ASSERT_NE(lower, upper);
  EXPECT_EQ("!b", upper->rules[0].pattern);
  EXPECT_EQ(std::vector<std::string>{"abc header"}, state.headerList);
  EXPECT_TRUE(upper->header.empty());
  EXPECT_EQ(".abc", state.definitionTable[0].extension);
  EXPECT_EQ(".ABC", state.definitionTable[1].extension);
  EXPECT_EQ("", state.definitionTable[2].extension);
}

TEST_F(DefinitionLoader, BuildsTheDefinitionNameFromTheExtension) {
  const struct {
    const char* source;
    const char* definition;
  } cases[] = {{"prog.", ".def"},
               {"prog.text", "text.def"},
               {"C:\\work\\TEST.PAS", "PAS.def"},
               {"sub/x.y", "y.def"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TearDown();
    SetUp();
    writeFile(c.definition, std::string(c.definition) + "\n/.\n/.\n");
    ASSERT_NE(nullptr, selectDefinition(c.source));
    EXPECT_EQ(std::vector<std::string>{c.definition}, state.headerList);
  }
}

TEST_F(DefinitionLoader, NoExtensionOrAFifthExtensionIsError4) {
  for (const char* extension : {"e1", "e2", "e3", "e4"}) {
    writeFile(std::string(extension) + ".def", "/.\n/.\n");
    selectDefinition(std::string("x.") + extension);
  }
  // A loaded extension is still found when the table is full.
  EXPECT_EQ(state.definitionTable[3].rules.get(), selectDefinition("y.e4"));
  // e5.def does not exist: error 4 comes before any attempt to open it.
  EXPECT_EXIT(selectDefinition("x.e5"), testing::ExitedWithCode(4), "");
  EXPECT_EXIT(selectDefinition("prog"), testing::ExitedWithCode(4), "");
  EXPECT_EXIT(selectDefinition("dir.e1/prog"), testing::ExitedWithCode(4), "");
  EXPECT_EXIT(selectDefinition(""), testing::ExitedWithCode(4), "");
}

TEST_F(DefinitionLoader, MissingDefinitionIsARuntimeError) {
  EXPECT_EXIT(selectDefinition("prog.abc"), testing::ExitedWithCode(2), "");
  std::filesystem::create_directory("abc.def");
  EXPECT_EXIT(selectDefinition("prog.abc"), testing::ExitedWithCode(21), "");
}
