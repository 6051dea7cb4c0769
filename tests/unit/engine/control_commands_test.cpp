// SPDX-License-Identifier: MIT
#include "../scratch_directory.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs single command lines as rule bodies against the global state and captures_, so that
// commands run in turn see each other's labels, condition and captures. Labels are written to a
// code file, which code() reads back.
class LabelStack : public InScratchDirectory {
protected:
  void SetUp() override {
    InScratchDirectory::SetUp();
    state.labelCounter = 1;
    createTextFile(state.codeFile, "code.$$$");
  }

  void run(const std::string& line) { runRuleBody(loadRules({"!x"}, {line})->rules.at(0), captures_); }

  std::string code() {
    // The file is closed first so that all output is in it. Nothing can be written afterwards, so
    // a test calls this last.
    closeTextFile(state.codeFile);
    return readFile("code.$$$");
  }

  // Element 0 is taken from the start, so the first value a command appends is captures_[1], the
  // one that %1 names.
  CaptureList captures_ = CaptureList(1);
};

TEST_F(LabelStack, HoldsThirtyThreeOpenLabelsAndIgnoresMore) {
  for (int i = 0; i < 34; ++i)
    run("&u");
  EXPECT_EQ(34, state.labelCounter);  // the 34th push did not move the counter
  EXPECT_EQ(0, state.labelStack[33]);
  run("&gj");
  ASSERT_EQ(2u, captures_.size());
  EXPECT_EQ("$l33$", captures_[1].value);
  EXPECT_EQ("word", captures_[1].name);
  std::string expected;
  for (int label = 33; label >= 1; --label)
    expected += "$l" + std::to_string(label) + "$:\r\n";
  for (int i = 0; i < 34; ++i)
    run("&o");  // the last one finds the stack empty
  // With no open label the command appends nothing, so the size stays at 2.
  run("&gj");
  EXPECT_EQ(2u, captures_.size());
  EXPECT_EQ(expected, code());
}

TEST_F(LabelStack, CounterSkipsZeroWhenItWraps) {
  // The first label takes 65535, and the counter then moves to 1 instead of 0. Labels close last
  // first, so $l1$ is written before $l65535$.
  state.labelCounter = 65535;
  run("&u");
  EXPECT_EQ(1, state.labelCounter);
  run("&u");
  EXPECT_EQ(2, state.labelCounter);
  run("&o");
  run("&o");
  EXPECT_EQ("$l1$:\r\n$l65535$:\r\n", code());
}

TEST_F(LabelStack, LabelNumbersAreUnsigned) {
  // As a signed 16-bit number this would be written as -32768.
  state.labelCounter = 32768;
  run("&u");
  run("&gj");
  run("&o");
  EXPECT_EQ("$l32768$", captures_[1].value);
  EXPECT_EQ("$l32768$:\r\n", code());
}

TEST_F(LabelStack, UnderAFalseConditionLabelsStayPut) {
  run("&u");
  // Under -1 none of the three commands acts. Label 1 is still open once the condition is back at
  // 0.
  state.conditionState = -1;
  run("&u");
  run("&gj");
  run("&o");
  EXPECT_EQ(2, state.labelCounter);
  EXPECT_EQ(1u, captures_.size());
  state.conditionState = 0;
  run("&o");
  EXPECT_EQ("$l1$:\r\n", code());
}

TEST_F(LabelStack, TypeCommandNeedsACaptureReferenceAndADeclaredVariable) {
  appendVariable("v", "word");
  captures_.push_back(Capture{std::string(), "v"});
  run("&gt%1");
  ASSERT_EQ(3u, captures_.size());
  EXPECT_EQ("word", captures_[2].value);
  EXPECT_EQ("", captures_[2].name);
  // EXPECT_EXIT runs its statement in a child process, so captures_ is unchanged here and %2 still
  // names the "word" appended above.
  EXPECT_EXIT(run("&gt 1"), testing::ExitedWithCode(3), "");
  EXPECT_EXIT(run("&gt %2"), testing::ExitedWithCode(7), "");  // "word" is no variable
  EXPECT_EXIT(run("&gt %1 "), testing::ExitedWithCode(7), "");  // names no capture
}

}  // namespace
