// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/commands/option_reader.h"
#include "dev/running/cover.h"

// Turns the arguments of `zarvo-dev cover` into a CoverRequest and runs it. The handler fills in
// the request while readArguments is still collecting operands, and the sources are copied in
// afterwards, so the request is complete only at the call of runCover. Bad usage returns 2 before
// that call.
extern const char coverUsage[] =
    "Usage: zarvo-dev cover [--json] SOURCE...\n"
    "Compiles each SOURCE as 'zarvo SOURCE' would (no file is written) and\n"
    "prints, for every rule of the definitions they use, in definition order,\n"
    "how many statements it took, generated ones included:\n"
    "  FILE:LINE: N 'PATTERN'\n"
    "and for a rule that took none:\n"
    "  FILE:LINE: note: rule 'PATTERN' took no statement of these sources [-Wunused-rule]\n"
    "A source that fails to compile is reported on standard error; what its\n"
    "statements took up to the error is counted.\n"
    "Exit code: 0, 1 when a source did not compile, 2 bad usage.\n"
    "\n"
    "Options:\n"
    "  --json      one JSON object per rule: definition, rule_line, pattern, statements\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

namespace {
// The handler in coverCommand sets json without looking at the name, so a second option here would
// need a test there.
constexpr OptionSpec coverOptions[] = {{.name = "--json"}};
}  // namespace

int coverCommand(const std::vector<std::string>& arguments) {
  CoverRequest request;
  const std::optional<ReadArguments> read =
      readArguments({.command = "cover", .options = coverOptions}, arguments,
                    [&](std::string_view, const std::string&) -> std::optional<std::string> {
                      request.json = true;
                      return std::nullopt;
                    });
  if (!read)
    return 2;
  if (read->operands.empty())
    return usageError("cover", "give at least one SOURCE");
  // Sources keep their order and their duplicates from the command line.
  request.sources = read->operands;
  return runCover(request);
}
