// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/commands/option_reader.h"
#include "dev/running/build_deps.h"

// Turns the arguments of `zarvo-dev deps` into a DepsRequest. The -o value is stored while the
// arguments are read, the two operands once their number is checked, and runDeps then gives the
// exit code. A usage error at any step returns 2 before runDeps is called.
extern const char depsUsage[] =
    "Usage: zarvo-dev deps [-o FILE] SOURCE OUTPUT\n"
    "Prints one make rule, OUTPUT: SOURCE FILES..., naming every definition\n"
    "file and included source that compiling SOURCE reads, in the order they\n"
    "are first read, with make's escaping. Exit code: zarvo's.\n"
    "\n"
    "Options:\n"
    "  -o FILE     write the rule to FILE (for make's -include) instead\n";

namespace {
// The value is the next argument only: `-o a.d` is read, `-oa.d` is an unknown option.
constexpr OptionSpec depsOptions[] = {
    {.name = "-o", .value = OptionValue::next, .missing = "-o needs a FILE"},
};
}  // namespace

int depsCommand(const std::vector<std::string>& arguments) {
  DepsRequest request;
  const std::optional<ReadArguments> read =
      readArguments({.command = "deps", .options = depsOptions}, arguments,
                    [&](std::string_view, const std::string& value) -> std::optional<std::string> {
                      // A later -o replaces an earlier one: `-o a.d -o b.d` leaves b.d.
                      request.ruleFile = value;
                      return std::nullopt;
                    });
  if (!read)
    return 2;
  if (read->operands.size() != 2)
    return usageError("deps", "give a SOURCE and an OUTPUT");
  // An empty FILE is refused only once the operands are right.
  if (request.ruleFile && request.ruleFile->empty())
    return usageError("deps", "-o needs a FILE");
  request.source = read->operands[0];
  request.output = read->operands[1];
  return runDeps(request);
}
