// SPDX-License-Identifier: MIT
#include "engine/engine.h"

#include "../scratch_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// %1 and %2 as the matcher makes them, %3 a label reference with a type name
// as the "&gj" command appends it.
CaptureList tableCaptures() {
  return {Capture{}, Capture{"", "count"}, Capture{"", "count + 1"}, Capture{"word", "$l3$"}};
}

class BodyLines : public InScratchDirectory {
protected:
  void SetUp() override {
    InScratchDirectory::SetUp();
    createTextFile(state.codeFile, "code.txt");
    createTextFile(state.dataFile, "data.txt");
  }

  // Runs one body line in a rule of the given marker; returns what the code
  // and the data stream received.
  std::pair<std::string, std::string> run(char marker, const std::string& line,
                                          CaptureList captures = tableCaptures()) {
    runRuleBody(loadRules({std::string(1, marker) + "x"}, {line})->rules.at(0), captures);
    closeTextFile(state.codeFile);
    closeTextFile(state.dataFile);
    return {readFile("code.txt"), readFile("data.txt")};
  }
};

}  // namespace

TEST(Substitute, ReplacesEveryPercentForm) {
  const std::string longValue(300, 'v');
  const CaptureList typed = {Capture{},           Capture{"", "count"}, Capture{"", "mytype"},
                             Capture{"", "word"}, Capture{"", "dword"}};
  const struct {
    std::string line;
    CaptureList captures;
    std::string text;
  } cases[] = {
      {"+ mov ax, %1", tableCaptures(), " mov ax, count"},
      {"+mov ax,%2", tableCaptures(), "mov ax,count + 1"},
      {"  +  inc word [%1]", tableCaptures(), "  inc word [count]"},
      {"+ 100%% sure %1%%", tableCaptures(), " 100% sure count%"},
      {"+ %1%2", tableCaptures(), " countcount + 1"},
      {"+ %12", tableCaptures(), " count2"},
      {"+ push %0", tableCaptures(), " push ax"},
      {"+ jmp %3", tableCaptures(), " jmp $l3$"},
      {"+ %3d %3", tableCaptures(), " word $l3$"},
      {"+", tableCaptures(), ""},
      {"   +", tableCaptures(), ""},
      {"", tableCaptures(), ""},
      // "%0d" is the register and a "d"
      {"+%0d", tableCaptures(), "axd"},
      // a "%" at the end writes nothing; a number naming no capture is empty
      {"+ a%", tableCaptures(), " a"},
      {"+ [%4]", tableCaptures(), " []"},
      {"+ [%9x]", tableCaptures(), " [x]"},
      {"+ [%a]", tableCaptures(), " []"},
      // the substituted text is cut to 254 characters
      {"+%1", {Capture{}, Capture{"", longValue}}, std::string(254, 'v')},
      {"+ab%1", {Capture{}, Capture{"", longValue}}, "ab" + std::string(252, 'v')},
      // a captured "%" is not substituted again
      {"+ %1", {Capture{}, Capture{"", "%2%%"}, Capture{"", "x"}}, " %2%%"},
      // the typed pre-pass runs first only for "_" lines through runBodyLine
      {"_ %1", typed, " count"},
      {"!i %1", typed, "i count"},
      {"&gj", typed, "gj"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.text, substitute(c.line, c.captures));
  }
}

TEST_F(BodyLines, EmitLinesGoToTheStreamOfTheMarker) {
  const struct {
    char marker;
    std::string line;
    std::string code;
    std::string data;
  } cases[] = {
      {'!', "+ mov ax, %1", " mov ax, count\r\n", ""},
      {'!', "+", "\r\n", ""},
      {'!', "   +", "\r\n", ""},
      {'@', "+ dw %1", "", " dw count\r\n"},
      {'$', "+ mov ax, %1", "", ""},
      {' ', "+ mov ax, %1", "", ""},
      // lines of no class do nothing
      {'!', "\t+ mov ax, 1", "", ""},
      {'!', "# note", "", ""},
      {'!', "", "", ""},
      {'!', "x", "", ""},
      {'!', "  !x", "", ""},
      {'!', "  !", "", ""},
      // typed emit lines mark every capture reference that is no size keyword
      {'!', "_ mov %1, %3", " mov _count, _$l3$\r\n", ""},
      {'!', "_ %3d", " _word\r\n", ""},
      {'!', "_ %%1 100%%", " %1 100%\r\n", ""},
      {'!', "_ %0 %4", " _ax _\r\n", ""},
      {'!', "_ a%", " a\r\n", ""},
      {'@', "_ %2", "", " _count + 1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.marker) + " " + c.line);
    TearDown();
    SetUp();
    auto [code, data] = run(c.marker, c.line);
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.data, data);
  }
}

TEST_F(BodyLines, TypedEmitMarksAllButSizeKeywords) {
  CaptureList captures = {Capture{}, Capture{"", "count"}, Capture{"", "mytype"},
                          Capture{"", "word"}, Capture{"", "dword"}};
  EXPECT_EQ(" _count _mytype word dword %\r\n", run('!', "_ %1 %2 %3 %4 %%", captures).first);
}

// The typed pre-pass works on a text of 254 characters, so a line that its
// underscores make longer loses its end before the substitution.
TEST_F(BodyLines, TypedWorkingTextIsCutTo254) {
  std::string line = "_" + std::string(245, 'x') + " %1%1%1";
  CaptureList captures = {Capture{}, Capture{"", "ab"}};
  // The working text "_", 245 x, " _%1_%1_%1" is cut after its third "_".
  EXPECT_EQ(std::string(245, 'x') + " _ab_ab_\r\n", run('!', line, captures).first);
}

TEST_F(BodyLines, SizeFormOfACaptureWithoutTypeNameIsError7) {
  EXPECT_EXIT(run('!', "+ %1d"), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(run('!', "+ %7d"), testing::ExitedWithCode(7), "");
}
