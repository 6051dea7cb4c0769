// SPDX-License-Identifier: MIT
#include "../scratch_directory.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts letter, text and order of the statements into one string, so a single comparison checks all
// three.
std::string describe(const std::vector<GeneratedStatement>& work) {
  std::string text;
  for (const GeneratedStatement& generated : work)
    text += std::string(1, generated.letter) + "[" + generated.statement + "]";
  return text;
}

TEST(ExpressionWorkList, DeepestGroupsFirstLeftToRight) {
  // Inner groups come before the group around them, which sees blanks in their place: "(a (b) c)"
  // leaves five blanks between a and c. Blanks at either end are cut, but a tab is not. Letters
  // are not unique: in the example with three inner groups both b and c get the letter b.
  const struct {
    const char* expression;
    const char* work;  // letter and [statement] per generated statement
  } cases[] = {
      {"((x + 1) * (y - 2))", "a[x + 1]b[y - 2]a[*]"},
      {"(a) (b) (c)", "a[a]b[b]b[c]"},
      {"(   )", "a[]"},
      {"()", "a[]"},
      {"(a) + (b)", "a[a]b[b]"},
      {"x + 1", ""},
      {"", ""},
      {"((a))", "a[a]a[]"},
      // An outer group keeps blanks where its inner groups stood.
      {"(a (b) c)", "a[b]a[a     c]"},
      {"((a) (b)) + ((c))", "a[a]b[b]b[c]a[]b[]"},
      {"(\tx )", "a[\tx]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(c.work, describe(expressionWorkList(c.expression)));
  }
}

class UnbalancedExpression : public InScratchDirectory {};

TEST_F(UnbalancedExpression, IsErrorTen) {
  // Equal numbers of opening and closing parentheses are not enough: ")a(" and "(a))(" have them
  // and still fail, because one closes before it is opened.
  for (const char* expression : {"(a", "a)", "((a)", ")a(", "(a))(", "(a)) + ((b)"}) {
    SCOPED_TRACE(expression);
    EXPECT_EXIT(expressionWorkList(expression), testing::ExitedWithCode(10), "");
  }
}

class StringConstants : public InScratchDirectory {
protected:
  void SetUp() override {
    InScratchDirectory::SetUp();
    createTextFile(state.dataFile, "data.$$$");
  }
};

TEST_F(StringConstants, LabelsReplaceTheStrings) {
  const struct {
    const char* value;
    const char* rewritten;
    const char* data;
  } cases[] = {
      {"\"Hi\", x, \"there\"", "$s0$, x, $s1$",
       "$s0$: db \"Hi\", \"$\"\r\n$s1$: db \"there\", \"$\"\r\n"},
      {"\"a\"\"b\"", "$s0$$s1$", "$s0$: db \"a\", \"$\"\r\n$s1$: db \"b\", \"$\"\r\n"},
      {"\"\"", "$s0$", "$s0$: db \"\", \"$\"\r\n"},
      {"no strings", "no strings", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The reset starts the labels at $s0$ again for each case. It also replaces the data file that
    // SetUp opened, so the file is created anew.
    state = CompilerState{};
    createTextFile(state.dataFile, "data.$$$");
    CaptureList captures(1);
    captures.push_back(Capture{std::string(), c.value});
    runBodyLine(" !\" %1", captures);
    closeTextFile(state.dataFile);
    // The command rewrites the capture in place; only the quoted strings are replaced, and what
    // stands between them stays.
    EXPECT_EQ(c.rewritten, captures[1].value);
    EXPECT_EQ(c.data, readFile("data.$$$"));
  }
}

TEST_F(StringConstants, NumbersAreUnsignedAndDeclaredAsDword) {
  // 40000 is above 32767, so a signed 16-bit counter would give a negative number in the label.
  state.stringCounter = 40000;
  CaptureList captures(1);
  captures.push_back(Capture{std::string(), "\"x\""});
  runBodyLine("!\" %1", captures);
  closeTextFile(state.dataFile);
  EXPECT_EQ("$s40000$", captures[1].value);
  EXPECT_EQ("$s40000$: db \"x\", \"$\"\r\n", readFile("data.$$$"));
  EXPECT_EQ(40001, state.stringCounter);
  // The label is also declared as a variable, so its type can be looked up by name.
  EXPECT_EQ("dword", findVariable("$s40000$").type);
}

}  // namespace
