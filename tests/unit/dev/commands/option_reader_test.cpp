// SPDX-License-Identifier: MIT
#include "dev/commands/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs one table of command lines through readArguments and checks how it splits them into
// options, operands and a rest. Options arrive through a callback, which may refuse a value, while
// operands and rest come back in the result and the usage error goes to standard error. The test
// therefore watches all three. "-W" stands before "-Werror" on purpose of the second case:
// "-Werror" must match its exact name, not "-W" with the value "error".
constexpr OptionSpec options[] = {
    {.name = "--json"},
    {.name = "--verbose", .alias = "-v"},
    {.name = "--junit", .value = OptionValue::next, .missing = "--junit needs a FILE"},
    {.name = "-j", .value = OptionValue::nextOrJoined, .missing = "-j needs N"},
    {.name = "--rule", .value = OptionValue::nextOrJoined, .joiner = "=", .missing = "no R"},
    {.name = "-W", .value = OptionValue::joined},
    {.name = "-Werror"},
};

// The cases fill these fields by position, so their order matters; the defaults let a case leave
// off the trailing fields it expects to be empty.
struct ReaderCase {
  const char* what;
  std::vector<std::string> arguments;
  // With this set, `-v p -- -a --` gives the operand "p" and leaves "-a" and the second "--"
  // unread in `rest`.
  bool firstOperandEndsOptions = false;
  bool onlyOptions = false;
  std::vector<std::string> seen = {};  // each option as NAME=VALUE, in order
  std::vector<std::string> operands = {};
  std::vector<std::string> rest = {};
  std::string error = {};             // the usage error's first line; empty for none
};

const ReaderCase cases[] = {
    {"an alias is named by its option", {"-v", "a"}, false, false, {"--verbose="}, {"a"}},
    {"an exact name before a joined value", {"-Werror", "-Wx"}, false, false,
     {"-Werror=", "-W=x"}},
    {"a separate value", {"--junit", "f"}, false, false, {"--junit=f"}},
    {"a joined and a separate value", {"-j4", "-j", "5"}, false, false, {"-j=4", "-j=5"}},
    {"a joiner takes an empty value", {"--rule=", "--rule", "x"}, false, false,
     {"--rule=", "--rule=x"}},
    {"a joined-only option alone has an empty value", {"-W", "-Wno-x"}, false, false,
     {"-W=", "-W=no-x"}},
    {"-, the empty text and all after -- are operands", {"-", "", "--", "-x", "--"}, false,
     false, {}, {"-", "", "-x", "--"}},
    {"a value may look like an option", {"--junit", "--json"}, false, false, {"--junit=--json"}},
    {"a missing value", {"--json", "--junit"}, false, false, {"--json="}, {}, {},
     "zarvo-dev: --junit needs a FILE"},
    {"an unknown option", {"a", "-x", "--json"}, false, false, {}, {}, {},
     "zarvo-dev: unknown option '-x'"},
    {"a refused value stops before a later unknown option", {"-j", "0", "-x"}, false, false,
     {"-j=0"}, {}, {}, "zarvo-dev: refused 0"},
    {"the first operand ends the options, one -- after it goes", {"-v", "p", "--", "-a", "--"},
     true, false, {"--verbose="}, {"p"}, {"-a", "--"}},
    {"-- before the first operand", {"--", "-p", "-v"}, true, false, {}, {"-p"}, {"-v"}},
    {"only options: -- is unknown", {"--json", "--"}, false, true, {"--json="}, {}, {},
     "zarvo-dev: unknown argument '--'"},
    {"only options: an operand is unknown", {"x"}, false, true, {}, {}, {},
     "zarvo-dev: unknown argument 'x'"},
};

TEST(OptionReader, SplitsOptionsAndOperandsInOrder) {
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> seen;
    // The capture has to end before the next case starts one, since GoogleTest allows a single
    // stderr capture at a time.
    testing::internal::CaptureStderr();
    const std::optional<ReadArguments> read = readArguments(
        {.command = "cmd",
         .options = options,
         .firstOperandEndsOptions = c.firstOperandEndsOptions,
         .onlyOptions = c.onlyOptions},
        c.arguments, [&](std::string_view name, const std::string& value) {
          // The option is recorded before its value is judged, so a refused "-j 0" still shows as
          // "-j=0". An option without a value ends in a bare "=".
          seen.push_back(std::string(name) + "=" + value);
          return value == "0" ? std::optional<std::string>("refused 0") : std::nullopt;
        });
    const std::string printed = testing::internal::GetCapturedStderr();
    // Checked for failing cases too: options read before the error have already reached the
    // callback.
    EXPECT_EQ(c.seen, seen);
    if (!c.error.empty()) {
      EXPECT_FALSE(read.has_value());
      EXPECT_EQ(c.error + "\nTry 'zarvo-dev cmd --help'.\n", printed);
      // A failed read holds no value, so the checks below must not dereference it.
      continue;
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ("", printed);
    EXPECT_EQ(c.operands, read->operands);
    EXPECT_EQ(c.rest, read->rest);
  }
}

}  // namespace
