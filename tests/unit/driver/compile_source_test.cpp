/*
 * Checks how a source line is cut into statements and how the trace switches are read from the
 * command line.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Without a semicolon the whole line is one statement. With one, what follows the last semicolon
// is dropped, so "x := 1; y := 2" gives only "x := 1". Quotes and parentheses do not protect a
// semicolon, and blanks are kept.
TEST(SplitStatements, CutsAtEverySemicolonAndDropsTheRest) {
  const struct {
    std::string line;
    std::vector<std::string> statements;
  } cases[] = {
      {"begin", {"begin"}},
      {"x := 1;", {"x := 1"}},
      {"x := 1; y := 2;", {"x := 1", " y := 2"}},
      {"x := 1; y := 2", {"x := 1"}},
      {"a;;b;", {"a", "", "b"}},
      {"f(a;b);", {"f(a", "b)"}},
      {"s := 'a;b';", {"s := 'a", "b'"}},
      {"", {""}},
      {"end;   ", {"end"}},
      {";", {""}},
      {"  lead  ", {"  lead  "}},
      {std::string("a\0b;c", 5), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.statements, splitStatements(c.line));
  }
}

// Switches count only in their own position and only spelled exactly.
TEST(ParseCommandLine, TakesTheTraceSwitchesFromPositionThreeOnly) {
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
    // parseCommandLine writes to the global state, so a mode set by one row would otherwise last
    // into a row that expects 0.
    state = CompilerState{};
    parseCommandLine(c.arguments);
    EXPECT_EQ(c.verboseMode, state.verboseMode);
  }
  // Leaves no trace mode behind for later tests.
  state = CompilerState{};
}
