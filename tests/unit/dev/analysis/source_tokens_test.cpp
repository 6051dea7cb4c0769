// SPDX-License-Identifier: MIT
#include "dev/analysis/source_tokens.h"

#include "../../scratch_directory.h"
#include "dev/analysis/analysis.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compiles small sources while a recorder watches, then checks the tokens and declared names it
// collected. The exit hook throws RunEnded where a compile would end the process, so control
// returns to record, which hands over whatever was gathered up to then. shownTokens spells those
// tokens as readable strings for the table of cases, while the other tests look at positions and
// names directly. The compiler keeps its data in the shared variable state, so a test that
// compiles several sources resets it before each one.
struct RunEnded {
  int code;
};

// Binary mode keeps the bytes as they are on disk, line ends included. A file that cannot be
// opened gives an empty string, not an error.
std::string exampleFile(const std::string& name) {
  std::ifstream in(std::string(ZARVO_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A token as the tables below spell it: LINE:"TEXT" KIND, "+decl" for a declaration.
std::string shown(const SourceToken& token, const std::vector<std::string>& lines) {
  const std::string& line = lines.at(token.line - 1);
  // substr quietly shortens a length that runs past the end, which would hide a bad token, so the
  // range is tested first and a marker is shown in its place.
  std::string text = token.start + token.length <= line.size()
                         ? line.substr(token.start, token.length)
                         : "<past the line>";
  return std::to_string(token.line) + ":\"" + text + "\" " +
         std::string(tokenKindName(token.kind)) +
         ((token.modifiers & tokenDeclaration) ? "+decl" : "");
}

// The newline that ends the last line adds no empty line after it, and an empty text gives no
// lines at all.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class SourceTokensTest : public InScratchDirectory {
protected:
  // Compiles the main source under a watch with the recorder.
  SourceTokens record(const std::string& name, const std::string& text) {
    writeFile(name, text);
    beginDiscardedRun();
    SourceTokenRecorder recorder;
    // The hook throws so that control never goes back into the code that asked to exit. It has to
    // outlive the compile, hence its place outside the try block.
    const HookScope caught({.exit = [](int code) { throw RunEnded{code}; }});
    try {
      // Declared inside the try block so that the watch is destroyed on both ways out, the normal
      // end and the throw, before take() reads the recorder.
      CompileWatch watched(recorder, name);
      compileSource(name);
    } catch (const RunEnded&) {
    }
    // Reached after a stopped compile too, which is how the case with the undeclared b still
    // yields the tokens of its first two lines. Exceptions other than RunEnded pass through and
    // fail the test.
    return recorder.take();
  }

  // The lines are cut from the same text that is compiled, so each token's line and start can be
  // looked up in them directly.
  std::vector<std::string> shownTokens(const std::string& name, const std::string& text) {
    const SourceTokens tokens = record(name, text);
    const std::vector<std::string> lines = linesOf(text);
    std::vector<std::string> result;
    for (const SourceToken& token : tokens.tokens)
      result.push_back(shown(token, lines));
    return result;
  }
};

// A small language with one rule per way a body uses a capture.
constexpr const char* testLanguage =
    "/.\n"
    "!\n!\n"
    "# NOTE TEXT: a note, which the rule drops\n"
    "!note (%x)\n!\n"
    "# let NAME be TYPE: declare a variable\n"
    "!let (%v) be (%t)\n  !a %1 %2\n!\n"
    "!show (%e)\n  !E ;show %1;\n!\n"
    "!;show (%v);\n  &gt %1\n+ mov ax, %1\n!\n"
    "!set (%v) to (%n)\n  &gt %1\n+ mov word [%1], %2\n!\n"
    "!say (%x)\n  !\" %1\n+ mov dx, %1\n!\n"
    "!use (%f)\n  !i %1\n!\n"
    "!sub (%v)\n  !a %1 word\n  !v \"n:t,\"\n!\n"
    "!call (%v) with (%x)\n  !c1 \"n,\"\n!\n"
    "!twice (%x)\n  !E ;twice %1;\n!\n"
    "!;twice (%a) and (%b);\n  &gt %1\n  !E ;n %2;\n!\n"
    "!;n (%x);\n+ mov ax, %1\n!\n"
    "!frame (%v)((%p))\n  !a %1 word\n  !v %2 \"n:t,\"\n!\n"
    "/.\n";

// In each case the definition is named after the source's extension, as t.def is for a.t. The main
// source stays out of files because record writes it.
struct TokenCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // written first, the definition among them
  std::string source;  // the main source's name
  std::string text;
  std::vector<std::string> expected;
};

TEST_F(SourceTokensTest, ClassifiesEachByteByWhatTheRuleDoes) {
  const std::string pebble = exampleFile("pebble/peb.def");
  const std::string lib = exampleFile("pebble/lib.peb");
  const std::string demo = exampleFile("demo/demo.def");
  // Bytes that no token covers are simply absent from the expected list. In "let count be word"
  // the rule declares %1 and passes %2 as its type, so "count" is a declared variable and "word"
  // has no entry. A string's own quotes are part of its token, which is why they appear doubled
  // next to the quotes that shown adds.
  const std::vector<TokenCase> cases = {
      {"a declaration, a look-up and a number in one language",
       {{"t.def", testLanguage}},
       "a.t",
       "let count be word\nset count to 12\n",
       {"1:\"let\" keyword", "1:\"count\" variable+decl", "1:\"be\" keyword", "2:\"set\" keyword",
        "2:\"count\" variable", "2:\"to\" keyword", "2:\"12\" number"}},
      {"dropped text, a string constant, an include",
       {{"t.def", testLanguage}, {"inc.t", "let hidden be byte\n"}},
       "a.t",
       "note anything at all\nsay \"hi there\"\nuse inc.t\n",
       {"1:\"note\" comment", "1:\"anything at all\" comment", "2:\"say\" keyword",
        "2:\"\"hi there\"\" string", "3:\"use\" keyword", "3:\"inc.t\" string"}},
      {"a procedure declared and called; the call's rest is dropped",
       {{"t.def", testLanguage}},
       "a.t",
       "sub work\ncall work with x\n",
       {"1:\"sub\" keyword", "1:\"work\" function+decl", "2:\"call\" keyword", "2:\"work\" function",
        "2:\"with\" keyword", "2:\"x\" comment"}},
      {"a frame: the names its format gives the parameters are declared, the types left",
       {{"t.def", testLanguage}},
       "a.t",
       "frame g(a:word, bb :byte)\n",
       {"1:\"frame\" keyword", "1:\"g\" function+decl", "1:\"(\" operator",
        "1:\"a\" variable+decl", "1:\":\" operator", "1:\",\" operator",
        "1:\"bb\" variable+decl", "1:\":\" operator", "1:\")\" operator"}},
      {"a generated chain: the helper's look-up and number colour the source's capture",
       {{"t.def", testLanguage}},
       "a.t",
       "let v be word\nshow v\ntwice v and 7\n",
       {"1:\"let\" keyword", "1:\"v\" variable+decl", "1:\"be\" keyword", "2:\"show\" keyword",
        "2:\"v\" variable", "3:\"twice\" keyword", "3:\"v\" variable", "3:\"and\" keyword",
        "3:\"7\" number"}},
      {"statements cut at \";\": separators, and the dropped text after the last",
       {{"t.def", testLanguage}},
       "a.t",
       "let a be word; set a to $1F;  never compiled\n",
       {"1:\"let\" keyword", "1:\"a\" variable+decl", "1:\"be\" keyword", "1:\";\" operator",
        "1:\"set\" keyword", "1:\"a\" variable", "1:\"to\" keyword", "1:\"$1F\" number",
        "1:\";\" operator", "1:\"never compiled\" comment"}},
      {"a compile stopped by an error keeps what ran before it",
       {{"t.def", testLanguage}},
       "a.t",
       "let a be word\nset b to 1\nlet c be word\n",
       {"1:\"let\" keyword", "1:\"a\" variable+decl", "1:\"be\" keyword", "2:\"set\" keyword",
        "2:\"b\" variable", "2:\"to\" keyword", "2:\"1\" number"}},
      {"Pebble: declarations, an expression's names, numbers and operators",
       {{"peb.def", pebble}, {"lib.peb", lib}},
       "p.peb",
       "use \"lib.peb\"\nvar x: int\nx := x*2 - 10\nprint (x + 1) mod 3\nend.\n",
       {"1:\"use\" keyword", "1:\"\"lib.peb\"\" string", "2:\"var\" keyword",
        "2:\"x\" variable+decl", "2:\":\" operator", "3:\"x\" variable", "3:\":=\" operator",
        "3:\"x\" variable", "3:\"*\" operator", "3:\"2\" number", "3:\"-\" operator",
        "3:\"10\" number", "4:\"print\" keyword", "4:\"(\" operator", "4:\"x\" variable",
        "4:\"+\" operator", "4:\"1\" number", "4:\")\" operator", "4:\"mod\" keyword", "4:\"3\" number",
        "5:\"end.\" keyword"}},
      {"Pebble: a line indented with a tab is the statement its rule runs again",
       {{"peb.def", pebble}, {"lib.peb", lib}},
       "p.peb",
       "use \"lib.peb\"\nvar k: int\n\tk := 5\n-- a comment\nend.\n",
       {"1:\"use\" keyword", "1:\"\"lib.peb\"\" string", "2:\"var\" keyword",
        "2:\"k\" variable+decl", "2:\":\" operator", "3:\"k\" variable", "3:\":=\" operator",
        "3:\"5\" number", "4:\"--\" comment", "4:\"a comment\" comment", "5:\"end.\" keyword"}},
      {"the demo: a message declared in the data, said, and a number exit",
       {{"demo.def", demo}},
       "d.demo",
       "message hi Hello there\nsay hi\nexit 7 / 2\n",
       {"1:\"message\" keyword", "1:\"hi\" variable+decl", "1:\"Hello there\" string",
        "2:\"say\" keyword", "2:\"hi\" variable", "3:\"exit\" keyword", "3:\"7\" number",
        "3:\"/\" operator", "3:\"2\" number"}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset, names declared by one case would still be known in the next: the error
    // case needs b to be undeclared, and several cases declare the same name again.
    state = CompilerState{};
    for (const auto& [name, bytes] : c.files)
      writeFile(name, bytes);
    EXPECT_EQ(c.expected, shownTokens(c.source, c.text));
  }
}

TEST_F(SourceTokensTest, TokensAreSortedAndNeverOverlap) {
  // The samples are compiled from the scratch directory, so the definition and the library have to
  // be copied there first.
  writeFile("peb.def", exampleFile("pebble/peb.def"));
  writeFile("lib.peb", exampleFile("pebble/lib.peb"));
  for (const char* sample : {"procs", "fizzbuzz", "arith", "precedence", "loop", "divide"}) {
    SCOPED_TRACE(sample);
    state = CompilerState{};
    const std::string text = exampleFile(std::string("pebble/") + sample + ".peb");
    const std::vector<std::string> lines = linesOf(text);
    const SourceTokens tokens = record(std::string(sample) + ".peb", text);
    // With no tokens the loop below would check nothing and the sample would pass unexamined.
    ASSERT_FALSE(tokens.tokens.empty());
    for (std::size_t i = 0; i < tokens.tokens.size(); ++i) {
      const SourceToken& token = tokens.tokens[i];
      // These two stop the test on failure because the line number is used as an index just below.
      ASSERT_GE(token.line, 1U);
      ASSERT_LE(token.line, lines.size());
      EXPECT_GT(token.length, 0U);
      EXPECT_LE(token.start + token.length, lines[token.line - 1].size());
      // Only neighbours on one line can overlap. Touching is allowed: in "x*2" the first token
      // ends at 1, exactly where the second starts.
      if (i > 0 && tokens.tokens[i - 1].line == token.line) {
        EXPECT_LE(tokens.tokens[i - 1].start + tokens.tokens[i - 1].length, token.start);
      }
    }
  }
}

// The names offered inside a capture: the program's, in declaration order,
// with their lines; not the names a rule makes up (string labels, helpers).
TEST_F(SourceTokensTest, KeepsTheNamesTheProgramDeclared) {
  writeFile("peb.def", exampleFile("pebble/peb.def"));
  writeFile("lib.peb", exampleFile("pebble/lib.peb"));
  const SourceTokens tokens = record(
      "p.peb", "use \"lib.peb\"\nvar total: int\nproc add(n: int)\n  total := total + n\nend\n"
               "add(total)\nwrite \"done\"\nend.\n");
  std::vector<std::string> mainNames;
  bool printnum = false;
  for (const DeclaredName& name : tokens.names) {
    if (name.line != 0)
      mainNames.push_back(name.name + (name.procedure ? "()" : "") + "@" +
                          std::to_string(name.line));
    // Or-ing with the old value keeps a match found earlier from being lost to the names that
    // follow.
    printnum = printnum || (name.name == "printnum" && name.line == 0 && name.procedure);
  }
  EXPECT_EQ((std::vector<std::string>{"total@2", "add()@3", "n@3"}), mainNames);
  EXPECT_TRUE(printnum) << "the library's procedure, declared in the include";
}

// Input a user may hand an editor: nothing in it may crash the recorder or
// give a token past its line.
TEST_F(SourceTokensTest, TakesHostileSources) {
  writeFile("t.def", testLanguage);
  // These cover no text at all, a 400-character name, 300 separators in a row, raw control bytes,
  // a string without its closing quote, and blank lines. The explicit length 13 is needed because
  // the zero byte would otherwise end the literal after "set ".
  const std::vector<std::string> sources = {
      "",
      std::string("let a be word\nlet ") + std::string(400, 'x') + " be word\n",
      std::string(300, ';') + "\n",
      std::string("set \0\x01\xff to 1\n", 13),
      "say \"no end\n",
      "\n\n\n;;;\n",
  };
  for (const std::string& text : sources) {
    state = CompilerState{};
    const std::vector<std::string> lines = linesOf(text);
    const SourceTokens tokens = record("h.t", text);
    for (const SourceToken& token : tokens.tokens) {
      // A source may give no tokens, and then getting through the compile is the whole check. The
      // assertion comes first because the next line indexes with the same number.
      ASSERT_LE(token.line, lines.size());
      EXPECT_LE(token.start + token.length, lines[token.line - 1].size());
    }
  }
}

}  // namespace
