// SPDX-License-Identifier: MIT
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks that a line is cut at semicolons without regard to quotes or parentheses. Text after the
// last semicolon is dropped, but a line without one is kept whole. Blanks and zero bytes inside a
// statement stay.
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
