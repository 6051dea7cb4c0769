// SPDX-License-Identifier: MIT
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Switches count only in their own position and only spelled exactly.
TEST(ParseCommandLine, TakesTheTraceSwitchesFromPositionThreeOnly) {
  // The program name is position 0. With "-vc" in position 1 and "-vd" in position 3 the mode is
  // 1, so the earlier switch has no effect.
  const struct {
    std::vector<std::string> arguments;
    std::uint16_t verboseMode;
  } cases[] = {
      {{"zarvo", "p.abc", "out.asm", "-vd"}, 1},
      {{"zarvo", "p.abc", "out.asm", "-vc"}, 2},
      {{"zarvo", "p.abc", "out.asm", "-VD"}, 0},
      {{"zarvo", "p.abc", "out.asm", "-vd "}, 0},
      {{"zarvo", "p.abc", "-vd", ""}, 0},
      {{"zarvo", "-vd", "", ""}, 0},
      {{"zarvo", "-vc", "out.asm", "-vd"}, 1},
      {{"zarvo", "-V", "", ""}, 0},
      {{"zarvo", "", "", ""}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2] + " " + c.arguments[3]);
    // state is global, and a mode set by one case would otherwise still be there in the next. The
    // reset after the loop does the same for later tests.
    state = CompilerState{};
    parseCommandLine(c.arguments);
    EXPECT_EQ(c.verboseMode, state.verboseMode);
  }
  state = CompilerState{};
}
