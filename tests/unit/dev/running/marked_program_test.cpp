// SPDX-License-Identifier: MIT
#include "dev/running/marked_program.h"

#include <gtest/gtest.h>

#include <string>

// Checks three helpers for running a marked program: one drops the assembler's warnings about the
// generated frame, one reads a timeout, and one derives the assembly file's name. The tests share
// no state; each passes literal text to a function and compares the whole result.
TEST(FrameWarnings, OnlyThoseAtTheFrameLinesAreLeftOut) {
  // The marked output of a one-line program: a header line, the code
  // stream, then the frame, whose lines the end markers name.
  const std::string assembly =
      "org 100h\r\n"
      "%line 1+0 hello.peb\r\n"
      " mov ax, 1\r\n"
      "%line 5+1 hello.asm\r\n"
      "\r\n"
      "SEGMENT DATA\r\n"
      "%line 1+0 hello.peb\r\n"
      "x db 0\r\n"
      "%line 10+1 hello.asm\r\n"
      "\r\n"
      "SEGMENT stack stack\r\n"
      "resb 2048\r\n"
      " stacktop:\r\n";
  const std::string messages =
      "hello.asm:11: warning: ignoring unknown section attribute: \"stack\" [-w+other]\n"
      "hello.asm:12: warning: uninitialized space declared in stack section: zeroing "
      "[-w+zeroing]\n"
      "hello.asm:1: warning: a header line's own\n"
      "hello.peb:1: warning: the program's own\n"
      "hello.asm:6: error: an error at the frame stays\n"
      "hello.asm:14: warning: past the frame\n";
  EXPECT_EQ("hello.asm:1: warning: a header line's own\n"
            "hello.peb:1: warning: the program's own\n"
            "hello.asm:6: error: an error at the frame stays\n"
            "hello.asm:14: warning: past the frame\n",
            withoutFrameWarnings(messages, assembly, "hello.asm"));
  // The frame markers name hello.asm, so under another name no line counts as the frame's and the
  // messages come back whole.
  EXPECT_EQ(messages, withoutFrameWarnings(messages, assembly, "other.asm"));
}

// The upper limit is 24 * 60 * 60 = 86400. Signs, blanks and units are refused, and so is a number
// too large for an int.
TEST(TimeoutSeconds, TakesWholeSecondsFromOneToADay) {
  const struct {
    const char* text;
    std::optional<int> seconds;
  } cases[] = {{"1", 1},          {"10", 10},          {"86400", 86400},   {"0", std::nullopt},
               {"86401", std::nullopt}, {"-1", std::nullopt}, {"1.5", std::nullopt},
               {"", std::nullopt}, {"10s", std::nullopt}, {" 1", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.seconds, readTimeoutSeconds(c.text));
  }
}

// The folder is dropped and only the last extension is replaced, so a dot inside the name stays.
TEST(AssemblyName, IsTheSourcesNameWithAsm) {
  EXPECT_EQ("hello.asm", assemblyName("hello.peb"));
  EXPECT_EQ("hello.asm", assemblyName("../w/hello.peb"));
  EXPECT_EQ("a.b.asm", assemblyName("a.b.peb"));
  EXPECT_EQ("x.asm", assemblyName("x.asm"));
}
