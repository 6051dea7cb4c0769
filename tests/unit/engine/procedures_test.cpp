// SPDX-License-Identifier: MIT
#include "../scratch_directory.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the code that two body commands write: !v defines the bp offsets of a procedure's
// parameters, and !c pushes the arguments of a call. A test hands one body line and its captures
// to codeWrittenBy and compares what reached code.$$$. Both commands work on the global state, so
// the variables and an open code file have to be there before the line runs.
class Procedures : public InScratchDirectory {
protected:
  void SetUp() override {
    // Has to come first: it resets state and enters the scratch directory, where the code file
    // belongs.
    InScratchDirectory::SetUp();
    createTextFile(state.codeFile, "code.$$$");
  }

  static CaptureList capturesOf(std::vector<std::string> values) {
    // Element 0 stays empty for the head, so the first value is %1 and the second %2.
    CaptureList captures(1);
    for (std::string& value : values)
      captures.push_back(Capture{std::string(), std::move(value)});
    return captures;
  }

  // Runs one body line and returns what it wrote to the code stream.
  static std::string codeWrittenBy(const std::string& line, CaptureList captures) {
    runBodyLine(line, captures);
    // Written lines are buffered, so the file is closed before it is read. Another call needs a
    // new createTextFile first.
    closeTextFile(state.codeFile);
    return readFile("code.$$$");
  }
};

// An offset is the parameter's size plus the sizes of those after it, and .retSpc is the sum of
// all: a:qword,b:qword,c:word gives 8+8+2=18, 8+2=10 and 2, with .retSpc 18.
TEST_F(Procedures, FrameTokenFormats) {
  const struct {
    const char* line;
    const char* operands;
    const char* code;
  } cases[] = {
      {" !v %1 \"n:t,\"", "x:word, c:byte",
       "%define .x bp+3\r\n%define .c bp+1\r\n%define .retSpc 3\r\n"},
      {" !v %1 \"n:t,\"", "", "%define .retSpc 0\r\n"},
      {" !v %1 \"n:t,\"", "   ", "%define .retSpc 0\r\n"},
      {" !v %1 \"n:t,\"", "x", "%define .retSpc 0\r\n"},
      {" !v %1 \"n:t,\"", "x:word,", "%define .x bp+2\r\n%define .retSpc 2\r\n"},
      // Blanks at the end of a token stay in it.
      {" !v %1 \"n:t,\"", "a : word", "%define .a  bp+2\r\n%define .retSpc 2\r\n"},
      {" !v %1 \"n:t,\" ", "x:word", "%define .x bp+2\r\n%define .retSpc 2\r\n"},
      {" !v %1 \"n:t,", "x:word", "%define .x bp+2\r\n%define .retSpc 2\r\n"},
      {" !v %1 \"n:t,x\"", "x:word,c:byte",
       "%define .x bp+3\r\n%define .c bp+1\r\n%define .retSpc 3\r\n"},
      {" !v %1 \"n:t:k,\"", "x:dword:skip,c:byte:z",
       "%define .x bp+5\r\n%define .c bp+1\r\n%define .retSpc 5\r\n"},
      {" !v %1 \"n:n:t,\"", "a:b:word", "%define .b bp+2\r\n%define .retSpc 2\r\n"},
      {" !v %1 \"t,\"", "word,byte",
       "%define . bp+3\r\n%define . bp+1\r\n%define .retSpc 3\r\n"},
      {" !v %1 \"n:t,\"", "a:qword,b:qword,c:word",
       "%define .a bp+18\r\n%define .b bp+10\r\n%define .c bp+2\r\n%define .retSpc 18\r\n"},
      {" !v %1 \"\"", "x:word", "%define .retSpc 0\r\n"},
      {" !v %1", "x:word", "%define .retSpc 0\r\n"},
      {" !v", "", "%define .retSpc 0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " with " + c.operands);
    // Drops the variables of the case before. The code file is part of state, so it is created
    // after this reset.
    state = CompilerState{};
    appendVariable("draw", "word");
    createTextFile(state.codeFile, "code.$$$");
    EXPECT_EQ(c.code, codeWrittenBy(c.line, capturesOf({c.operands})));
  }
}

TEST_F(Procedures, FrameRecordsParametersOnTheLastVariable) {
  // The parameters go to the last entry of variableList, so draw has to be the newest variable.
  appendVariable("draw", "word");
  codeWrittenBy(" !v %1 \"n:t,\"", capturesOf({"x:word, c:byte"}));
  const std::vector<Variable>& params = state.variableList.back().params;
  ASSERT_EQ(2u, params.size());
  EXPECT_EQ("x", params[0].name);
  EXPECT_EQ("word", params[0].type);
  EXPECT_EQ("c", params[1].name);
  EXPECT_EQ("byte", params[1].type);
}

// An unknown type name exits with 6, a missing one with 7. In the third case x:word shrinks to
// x:wor, whose type is unknown.
TEST_F(Procedures, FrameErrors) {
  const struct {
    const char* line;
    const char* operands;
    int error;
  } cases[] = {
      {" !v %1 \"n:t,\"", "x:unknown", 6},
      {" !v %1 \"n:t,\"", "x:,", 7},
      {" !v %1\"n:t,\"", "x:word", 6},  // the last operand character is dropped
      {" !v %1 \"n,\"", "x,y", 7},      // a parameter without a type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " with " + c.operands);
    appendVariable("draw", "word");
    // Runs in a child process, so the code file from SetUp stays open here for the next case.
    EXPECT_EXIT(codeWrittenBy(c.line, capturesOf({c.operands})),
                testing::ExitedWithCode(c.error), "");
  }
}

class Calls : public Procedures {
protected:
  void SetUp() override {
    Procedures::SetUp();
    appendVariable("draw", "word");
    appendVariable("px", "word");
    appendVariable("pc", "byte");
    appendVariable("pd", "dword");
    appendVariable("pq", "qword");
    appendVariable("p3", "3");
    appendVariable("p16", "16");
    appendVariable("pu", "nothing");
    // The base stands before the name: 3 and 16 are aliases of w, itself an alias of word. Such a
    // numeric alias has its number as its size, so p3 takes 3 bytes and p16 takes 16.
    state.typeList.emplace_back(TypeAlias{"word", "w"});
    state.typeIndex.insertFirst(state.typeList.back().name, state.typeList.size() - 1);
    state.typeList.emplace_back(TypeAlias{"w", "3"});
    state.typeIndex.insertFirst(state.typeList.back().name, state.typeList.size() - 1);
    state.typeList.emplace_back(TypeAlias{"w", "16"});
    state.typeIndex.insertFirst(state.typeList.back().name, state.typeList.size() - 1);
  }
};

// Size picks the push: 2 gives a word, 4 a word and then ds, 1 and 8 a byte, 3 and 16 nothing. The
// quoted pattern repeats: under n,x, the arguments px, junk, pc match n, x, n, so junk is skipped.
TEST_F(Calls, PushesArgumentsInOrderBySize) {
  const struct {
    const char* line;
    const char* arguments;
    const char* code;
  } cases[] = {
      {" !c1 %2 \"n,\"", "px, pc", "push word px\r\npush byte pc\r\n"},
      {" !c1 %2 \"n,\"", "pc, px", "push byte pc\r\npush word px\r\n"},
      {" !c1 %2 \"n,\"", "pd, pc", "push word pd\r\npush ds\r\npush byte pc\r\n"},
      {" !c1 %2 \"n,\"", "pq", "push byte pq\r\n"},
      {" !c1 %2 \"n,\"", "p3, px, p16", "push word px\r\n"},
      {" !c1 %2 \"n,\"", "", ""},
      {" !c1 %2 \"n,\"", "px,", "push word px\r\n"},
      {" !c1 %2 \"n,\" ", "px", "push word px\r\n"},
      {" !c1 %2 \"n,x,\"", "px, junk, pc", "push word px\r\npush byte pc\r\n"},
      {" !c1 %2 \"n,x\"", "px,pc", "push word px\r\npush byte pc\r\n"},
      {" !c1 %2 \"\"", "px", ""},
      {" !c1 %2 \"n,", "px", ""},
      {" !c1\"n,\"", "px", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " with " + c.arguments);
    // The round before closed the file. state is not reset, as the calls need the variables from
    // SetUp.
    createTextFile(state.codeFile, "code.$$$");
    EXPECT_EQ(c.code, codeWrittenBy(c.line, capturesOf({"draw", c.arguments})));
  }
}

// A name that is not found exits with 7, and so does the empty name left by a blank after the last
// comma. pu is found, but its type is unknown, hence 6.
TEST_F(Calls, Errors) {
  const struct {
    const char* line;
    const char* procedure;
    const char* arguments;
    int error;
  } cases[] = {
      {" !c1 %2 \"n,\"", "nobody", "px", 7},
      {" !c9 %2 \"n,\"", "draw", "px", 7},  // capture 9 gives the empty name
      {" !c1 %2 \"n,\"", "draw", "px, ", 7},
      {" !c1 %2 \"n,\"", "draw", "   ", 7},
      {" !c1 %2 \"n,\"", "draw", "px, nobody", 7},
      {" !c1 %2 \"n,\"", "draw", "pu", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " with " + c.arguments);
    EXPECT_EXIT(codeWrittenBy(c.line, capturesOf({c.procedure, c.arguments})),
                testing::ExitedWithCode(c.error), "");
  }
}

}  // namespace
