// SPDX-License-Identifier: MIT
#pragma once
// The one reader of zarvo-dev's command lines: every command names its
// options in a table, and the reader splits the arguments into options (in
// the order given, each handed to the command as it comes) and operands.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How an option takes its value.
enum class OptionValue : std::uint8_t {
  none,          // a flag: --json
  next,          // the next argument: -o FILE
  joined,        // the rest of the same argument: -Wno-CLASS (-W alone: empty)
  nextOrJoined,  // either: -j N and -jN, --rule R and --rule=R
};

// One option of a command.
struct OptionSpec {
  std::string_view name;            // as typed: "--json", "-j"
  std::string_view alias = {};      // another spelling: "-v" of "--verbose"
  OptionValue value = OptionValue::none;
  std::string_view joiner = {};     // between a joined value and the name: "=" of --rule=R
  std::string_view missing = {};    // the usage error when the next argument is missing
};

// How a command's arguments are read.
struct CommandSyntax {
  std::string_view command = {};        // its name, for the usage errors
  std::span<const OptionSpec> options = {};  // its options
  // The first operand ends the options; everything after it (but for one
  // "--" right after it) is kept as it stands: run's program arguments.
  bool firstOperandEndsOptions = false;
  // Every argument must be one of the options, "--" and operands included,
  // else it is an "unknown argument".
  bool onlyOptions = false;
};

// The arguments that are no options.
struct ReadArguments {
  std::vector<std::string> operands;  // in the order given
  std::vector<std::string> rest;      // firstOperandEndsOptions: after the first operand
};

// Told of each option as it comes, by its name in the table, with its value (empty
// for a flag); returns the text of a usage error when the value is refused.
using OptionHandler =
    std::function<std::optional<std::string>(std::string_view name, const std::string& value)>;

// Reads the arguments after the command's name; none after a usage error
// (printed, "--" ends the options, an argument "-" is an operand).
std::optional<ReadArguments> readArguments(const CommandSyntax& syntax,
                                           const std::vector<std::string>& arguments,
                                           const OptionHandler& handle);

// Prints "zarvo-dev: TEXT" and a pointer to the command's help (the
// program's when `command` is empty) on standard error; returns 2, the exit
// code of bad usage.
int usageError(std::string_view command, std::string_view text);
// Prints the usage error (zarvo-dev: TEXT and a pointer to the command's
// help) when there is one; whether there was none.
bool refuseUsage(std::string_view command, const std::optional<std::string>& error);
