// SPDX-License-Identifier: MIT
#include "../scratch_directory.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Variables : public InScratchDirectory {
protected:
  // The captures a matcher would leave for a statement: element 0 is the head.
  static CaptureList capturesOf(std::vector<std::string> values) {
    CaptureList captures(1);
    for (std::string& value : values)
      captures.push_back(Capture{std::string(), std::move(value)});
    return captures;
  }

  static void declare(const std::vector<std::string>& lines) {
    CaptureList none = capturesOf({});
    for (const std::string& line : lines)
      runBodyLine(line, none);
  }
};

TEST_F(Variables, TypeSizeResolvesBuiltinsAndAliasChains) {
  const struct {
    std::vector<std::string> declarations;
    const char* name;
    int size;
  } cases[] = {
      {{}, "byte", 1},
      {{}, "word", 2},
      {{}, "dword", 4},
      {{}, "qword", 8},
      {{" !d big word", " !d huge big"}, "huge", 2},
      // A numeric alias of an alias has its number as its size ...
      {{" !d w word", " !d 16 w"}, "16", 16},
      // ... but a built-in base wins over the number.
      {{" !d 16 word"}, "16", 2},
      {{" !d w word", " !d 3 w"}, "3", 3},
      {{" !d w word", " !d 300 w"}, "300", 44},
      // A number whose low 8 bits are 0 falls through to its base.
      {{" !d w word", " !d 256 w"}, "256", 2},
      {{" !d w word", " !d 16 w", " !d x 16"}, "x", 16},
      {{" !d t byte", " !d t t"}, "t", 1},
      {{" !d t byte", " !d t word"}, "t", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = CompilerState{};
    declare(c.declarations);
    EXPECT_EQ(c.size, typeSize(c.name));
  }
}

TEST_F(Variables, TypeSizeRejectsUnknownAndEmptyNames) {
  const struct {
    std::vector<std::string> declarations;
    const char* name;
    int error;
  } cases[] = {
      {{}, "Word", 6},
      {{}, "_word", 6},
      {{" !d w word"}, "W", 6},
      {{}, "", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = CompilerState{};
    declare(c.declarations);
    EXPECT_EXIT(typeSize(c.name), testing::ExitedWithCode(c.error), "");
  }
}

TEST_F(Variables, AliasCannotBeDeclaredInTermsOfItself) {
  EXPECT_EXIT(declare({" !d t t"}), testing::ExitedWithCode(6), "");
}

TEST_F(Variables, OperandsOfAddVariable) {
  const struct {
    const char* line;
    std::vector<std::string> captures;
    const char* name;
    const char* type;
  } cases[] = {
      {" !a %1 %2", {"count", "word"}, "count", "word"},
      {" !a %1 _%2", {"x", "byte"}, "x", "byte"},
      {" !a %1 _%2", {"x", "qword"}, "x", "qword"},
      {" !a x _dword", {}, "x", "dword"},
      // The underscore is dropped only when the type word ends the text.
      {" !a %1 _%2 ", {"x", "word"}, "x", "_word"},
      {" !a x _word x", {}, "x", "_word"},
      {" !a x __word", {}, "x", "__word"},
      {" !a %1 ", {"x"}, "x", ""},
      {" !a x  word", {}, "x", ""},
      {" !a  word", {}, "", "word"},
      {" !a 9.x_ byte", {}, "9.x_", "byte"},
      {" !a x word and more", {}, "x", "word"},
      {"!a x word", {}, "x", "word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    state = CompilerState{};
    CaptureList captures = capturesOf(c.captures);
    runBodyLine(c.line, captures);
    ASSERT_EQ(2u, state.variableList.size());
    EXPECT_EQ(c.name, state.variableList.back().name);
    EXPECT_EQ(c.type, state.variableList.back().type);
  }
}

TEST_F(Variables, OperandsOfDeclareType) {
  const struct {
    const char* line;
    const char* name;
    const char* base;
  } cases[] = {
      {" !d t _word", "t", "word"},
      {" !d t word rest", "t", "word"},
      {" !d .t_1 byte", ".t_1", "byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    state = CompilerState{};
    declare({c.line});
    ASSERT_EQ(2u, state.typeList.size());
    EXPECT_EQ(c.name, state.typeList.back().name);
    EXPECT_EQ(c.base, state.typeList.back().base);
  }
}

TEST_F(Variables, MalformedOperandsAreErrors) {
  const struct {
    const char* line;
    int error;
  } cases[] = {
      {" !a x", 3},           // the name must be ended by a blank
      {" !a", 3},             // fewer than three characters
      {" !a ", 3},
      {" !a a-b word", 3},    // '-' is no identifier character
      {" !a x wo-rd", 3},     // nor does it end a type word
      {" !a x\tword", 3},     // a tab is not a blank
      {" !a x\xE9 word", 3},  // nor is a character above 127 part of a name
      {" !d t", 3},
      {" !d t ", 7},          // empty base
      {" !d t _word ", 6},    // the underscore stays before a trailing blank
      {" !d t Word", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EXIT(declare({c.line}), testing::ExitedWithCode(c.error), "");
  }
}

TEST_F(Variables, FindVariableReturnsTheFirstDeclaration) {
  declare({" !a x byte", " !a x word"});
  EXPECT_EQ("byte", findVariable("x").type);
  EXPECT_EXIT(findVariable("y"), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(findVariable(""), testing::ExitedWithCode(7), "");
}

TEST_F(Variables, StripQuotesKeepsWhatStandsBeforeEachQuote) {
  const struct {
    const char* line;
    const char* before;
    const char* after;
  } cases[] = {
      {" !s %1", "\"Hello, world\"", "Hello, world"},
      {" !s %1", "say \"hi\" now", "say hi"},
      {" !s %1", "\"a\" + \"b\"", "a + b"},
      {" !s %1", "abc", ""},
      {" !s %1", "", ""},
      {" !s%1", "\"x\"", "x"},
      // A number that does not end the line, or names no capture, changes nothing.
      {" !s %1 ", "\"x\"", "\"x\""},
      {" !s %2", "\"x\"", "\"x\""},
      {" !s %0", "\"x\"", "\"x\""},
      {" !s 1", "\"x\"", "\"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " on " + c.before);
    CaptureList captures = capturesOf({c.before});
    runBodyLine(c.line, captures);
    EXPECT_EQ(c.after, captures[1].value);
  }
}

}  // namespace
