// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/analysis/why.h"
#include "dev/commands/option_reader.h"

#include <charconv>

// Reads the command line of "why" into a WhyRequest and gives it to runWhy. Both the operand and
// the value of --rule are a file and a line, so both go through readFileLine. Options are stored
// as the reader meets them; conflicts and the operand are checked once all arguments are read.
// Each refusal prints a usage error and ends in 2 before anything is compiled.
extern const char whyUsage[] =
    "Usage: zarvo-dev why [OPTION]... SOURCE:LINE\n"
    "Compiles SOURCE as 'zarvo SOURCE' would, up to the end of LINE, and shows\n"
    "for each statement of that line, generated ones included, the rule that\n"
    "takes it and the three rules before it that got furthest, each with the\n"
    "column where its match stopped, what it needed there and a caret, then a\n"
    "count of the other rules tried. No file is written.\n"
    "Exit code: 0, zarvo's when the compile fails up to that line, 2 bad usage\n"
    "or no such line.\n"
    "\n"
    "Options:\n"
    "  --all       every rule the matcher tries, in file order\n"
    "  --rule DEFINITION:LINE  only the rule whose pattern is at that line:\n"
    "              whether it takes each statement, and where and why not\n"
    "  --json      print the same as JSON Lines (docs/zarvo-dev.md lists the keys)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

namespace {

// With "=" as joiner, "--rule=a.def:12" and "--rule a.def:12" both hand over "a.def:12".
constexpr OptionSpec whyOptions[] = {
    {.name = "--json"},
    {.name = "--all"},
    {.name = "--rule",
     .value = OptionValue::nextOrJoined,
     .joiner = "=",
     .missing = "--rule needs DEFINITION:LINE"},
};

// Reads FILE:LINE, the line a decimal number from 1 after the last ":".
std::optional<FileLine> readFileLine(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  // Refuses a text without a colon, without a file (":7") or without a line ("a.src:").
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
    return std::nullopt;
  FileLine place;
  place.file = std::string(text.substr(0, colon));
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  const auto [end, failure] = std::from_chars(first, last, place.line);
  if (failure != std::errc() || end != last || place.line == 0)
    return std::nullopt;
  return place;
}

// Takes one option into the request; the usage error when its value is refused.
std::optional<std::string> takeOption(WhyRequest& request, std::string_view name,
                                      const std::string& value) {
  if (name == "--json") {
    request.json = true;
  } else if (name == "--all") {
    request.allRules = true;
  } else {
    // Stored before it is checked, but a refused value makes the reader return nothing, so
    // whyCommand ends before it uses the request.
    request.onlyRule = readFileLine(value);
    if (!request.onlyRule)
      return "--rule needs DEFINITION:LINE, not '" + value + "'";
  }
  return std::nullopt;
}

}  // namespace

int whyCommand(const std::vector<std::string>& arguments) {
  WhyRequest request;
  const std::optional<ReadArguments> read = readArguments(
      {.command = "why", .options = whyOptions}, arguments,
      [&](std::string_view name, const std::string& value) {
        return takeOption(request, name, value);
      });
  if (!read)
    return 2;
  // Asked after the reading, so the order of the two options does not matter; the optional tells
  // whether --rule was given.
  if (request.allRules && request.onlyRule)
    return usageError("why", "--all and --rule do not go together");
  if (read->operands.size() != 1)
    return usageError("why", "give one SOURCE:LINE");
  std::optional<FileLine> asked = readFileLine(read->operands[0]);
  if (!asked)
    return usageError("why", "give SOURCE:LINE, not '" + read->operands[0] + "'");
  request.asked = *asked;
  return runWhy(request);
}
