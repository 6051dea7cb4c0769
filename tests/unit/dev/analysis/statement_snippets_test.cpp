// SPDX-License-Identifier: MIT
#include "dev/analysis/source_tokens.h"

#include "../../scratch_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<StatementSnippet> snippetsOf(const std::string& text) {
  const std::vector<std::string> lines = linesOf(text);
  const std::unique_ptr<RuleSet> rules = loadDefinitionLines("t.def", lines);
  return statementSnippets(*rules, lines);
}

std::string exampleFile(const std::string& name) {
  std::ifstream in(std::string(ZARVO_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StatementSnippetsTest : public InScratchDirectory {};

// Offered: the statements a source line reaches, in rule order, a
// placeholder per capture named by the comment's capitals, the comment as
// documentation; a twin that only takes trailing blanks is offered once.
// Left out: the empty statement, generated-only helpers, catch-alls and a
// rule for a leading tab.
TEST_F(StatementSnippetsTest, OffersTheStatementsASourceLineReaches) {
  const std::vector<StatementSnippet> snippets = snippetsOf(
      "/.\n!\n!\n"
      "!\t(%x)\n  !E %1\n!\n"
      "# write TEXT: print a string\n# on the screen\n!write (%x)\n+ nop\n!\n"
      "!;helper (%x);\n+ nop\n!\n"
      "# move FROM to TO\n!move (%a) to (%b)\n+ nop\n!\n"
      "# stop: leave\n!stop \n  !E stop\n!\n!stop\n+ ret\n!\n"
      "!cost $(%x)}\n+ nop\n!\n"
      "# NAME(ARGUMENTS): call\n!(%n)((%a))(%x)\n+ nop\n!\n"
      "!(%x)\n+ nop\n!\n/.\n");
  std::vector<std::string> shown;
  for (const StatementSnippet& snippet : snippets)
    shown.push_back(std::to_string(snippet.ruleLine) + " " + snippet.label + " | " +
                    snippet.snippet);
  EXPECT_EQ((std::vector<std::string>{
                "9 write text | write ${1:text}",
                "16 move from to to | move ${1:from} to ${2:to}",
                "20 stop | stop",
                "26 cost $text} | cost \\$${1:text}\\}",
                "30 name(arguments) | ${1:name}(${2:arguments})",
            }),
            shown);
  ASSERT_FALSE(snippets.empty());
  EXPECT_EQ("write TEXT: print a string\non the screen", snippets[0].documentation);
}

// Pebble's statements, as a user would be offered them.
TEST_F(StatementSnippetsTest, OffersPebblesStatements) {
  std::vector<std::string> labels;
  for (const StatementSnippet& snippet : snippetsOf(exampleFile("pebble/peb.def")))
    labels.push_back(snippet.snippet);
  for (const char* expected :
       {"var ${1:name}: ${2:type}", "write ${1:text}", "${1:name} :=${2:expression}", "end.",
        "proc ${1:name}(${2:parameters})"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;
  for (const std::string& label : labels)
    EXPECT_NE(label[0], ';') << label;
}

// The classes of a definition's lines as the loader and the body
// interpreter read them.
TEST_F(StatementSnippetsTest, ClassifiesADefinitionsLines) {
  const std::string text =
      "org 100h\n/.\n# a comment\n!let (%v) be (%t)\n  !a %1 %2\n+ mov %1d [%1], %0 ; 100%%\n"
      "  &gt %1\n  !c1 %2 \"n,\"\n  # note\n!end\n/.\nafter\n";
  const std::vector<std::string> lines = linesOf(text);
  std::vector<std::string> shown;
  for (const SourceToken& token : definitionTokens(text))
    shown.push_back(std::to_string(token.line) + ":\"" +
                    lines[token.line - 1].substr(token.start, token.length) + "\" " +
                    std::string(tokenKindName(token.kind)));
  EXPECT_EQ((std::vector<std::string>{
                "2:\"/.\" keyword", "3:\"# a comment\" comment", "4:\"!\" keyword",
                "4:\"let\" string", "4:\"(%v)\" variable", "4:\"be\" string", "4:\"(%t)\" variable",
                "5:\"!a\" keyword", "5:\"%1\" variable", "5:\"%2\" variable", "6:\"+\" operator",
                "6:\"%1d\" function", "6:\"%1\" variable", "6:\"%0\" keyword", "6:\"%%\" operator",
                "7:\"&gt\" keyword", "7:\"%1\" variable", "8:\"!c\" keyword", "8:\"1\" variable",
                "8:\"%2\" variable", "8:\"\"n,\"\" string", "9:\"# note\" comment",
                "10:\"!\" keyword", "10:\"end\" comment", "11:\"/.\" keyword"}),
            shown);
  // CR LF and CR alone end lines as LF does; a text cut anywhere gives no
  // token past its end.
  EXPECT_EQ(definitionTokens(text).size(),
            definitionTokens("org 100h\r\n/.\r# a comment\r\n!let (%v) be (%t)\n  !a %1 %2\n"
                             "+ mov %1d [%1], %0 ; 100%%\n  &gt %1\n  !c1 %2 \"n,\"\n  # note\n"
                             "!end\n/.\nafter\n")
                .size());
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::string part = text.substr(0, cut);
    const std::vector<std::string> partLines = linesOf(part);
    for (const SourceToken& token : definitionTokens(part)) {
      ASSERT_LE(token.line, partLines.size());
      ASSERT_LE(token.start + token.length, partLines[token.line - 1].size()) << cut;
    }
  }
}

}  // namespace
