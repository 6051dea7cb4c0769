// SPDX-License-Identifier: MIT
#include "definitions/body_forms.h"
#include "engine/engine.h"

#include "../scratch_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int discardedLines = 0;

// A line of the form that runs alone: no other rule, no file, no error.
std::string runnableLine(const BodyFormEntry& form) {
  switch (form.form) {
  case BodyForm::declareVariable:
    return "!a v word";
  case BodyForm::declareType:
    return "!d t word";
  case BodyForm::frame:
    return "!v %2 \"n:t,\"";
  case BodyForm::call:
    return "!c1 %2 \"n,\"";
  default:
    return std::string(form.written) + " %1";
  }
}

class BodyFormDispatch : public InScratchDirectory {};

}  // namespace

// What lint reads from the table is what the engine's dispatch does with the
// line: under a marker with no stream, exactly the forms that emit hand the
// engine a line to discard; exactly those that append a capture add one;
// the condition moves only for those that set or end it, and "&l". The
// condition holds and a label is open, so every command acts.
TEST_F(BodyFormDispatch, EachFormDoesWhatTheTableSays) {
  static const RunObserver counting = {
      .lineDiscarded = [](std::string_view) { ++discardedLines; },
  };
  for (const BodyFormEntry& form : bodyFormTable()) {
    if (form.written.empty() || form.runsRules)
      continue;
    const std::string line = runnableLine(form);
    SCOPED_TRACE(line);
    state = CompilerState{};
    createTextFile(state.codeFile, "code.txt");
    createTextFile(state.dataFile, "data.txt");
    appendVariable("count", "word");
    CaptureList none;
    state.labelCounter = 1;
    runBodyLine("&u", none);
    state.conditionState = 1;
    state.observer = &counting;
    discardedLines = 0;
    CaptureList captures = {Capture{}, Capture{"", "count"}, Capture{"", ""}};
    runRuleBody(loadRules({"xx"}, {line})->rules.at(0), captures);
    state.observer = nullptr;
    EXPECT_EQ(form.emits, discardedLines == 1);
    EXPECT_EQ(form.appendsCapture, captures.size() == 4);
    EXPECT_EQ(form.setsCondition || form.endsCondition || form.form == BodyForm::flipCondition,
              state.conditionState != 1);
    closeTextFile(state.codeFile);
    closeTextFile(state.dataFile);
  }
}
