// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/analysis/lint.h"
#include "dev/commands/option_reader.h"

// Turns the arguments of `zarvo-dev lint` into a LintRequest and runs it. readArguments passes
// options to takeOption one by one, from left to right, and each changes the request in place. An
// error goes back as text, which the option reader prints before lintCommand returns 2. The files
// are added last.
extern const char lintUsage[] =
    "Usage: zarvo-dev lint [OPTION]... DEFINITION...\n"
    "Reads each definition file as zarvo does and prints one line per mistake\n"
    "that would compile silently:\n"
    "  FILE:LINE: warning: TEXT [-WCLASS]\n"
    "Exit code: 0 nothing found, 1 findings, 2 a usage or file error.\n"
    "\n"
    "Options:\n"
    "  -Wno-CLASS  do not report CLASS (-WCLASS reports it again)\n"
    "  --json      print the findings as JSON Lines, one object per line\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Classes: unknown-directive unknown-control no-class percent-form\n"
    "  capture-number section-end shadowed-rule marker-output condition-left-set\n"
    "  eval-without-group generated-unmatched empty-statement rule-ended-early\n"
    "  long-line helper-collision generated-cut\n"
    "(docs/lint.md explains each with an example). A comment line\n"
    "'# lint: allow CLASS...' right above a rule silences those classes in it.\n";

namespace {
// The class name is part of the argument itself, so one entry takes every -W option and takeOption
// sorts out the rest.
constexpr OptionSpec lintOptions[] = {
    {.name = "--json"},
    {.name = "-W", .value = OptionValue::joined},
};

// -WCLASS reports the class, -Wno-CLASS does not; the usage error for no such class.
std::optional<std::string> takeOption(LintRequest& request, std::string_view name,
                                      const std::string& value) {
  if (name == "--json") {
    request.json = true;
    return std::nullopt;
  }
  const bool off = value.starts_with("no-");
  const std::string className = value.substr(off ? 3 : 0);
  const std::optional<LintClass> kind = lintClassNamed(className);
  // The text is only returned here; refuseUsage prints it, and readArguments stops at that
  // argument.
  if (!kind)
    return "no warning class '" + className + "'";
  // The class's enum value is its index, so enabled needs a place for every LintClass. The last
  // word on a class wins: `-Wno-long-line -Wlong-line` leaves long-line on.
  request.enabled[static_cast<std::size_t>(*kind)] = !off;
  return std::nullopt;
}

}  // namespace

int lintCommand(const std::vector<std::string>& arguments) {
  LintRequest request;
  const std::optional<ReadArguments> read = readArguments(
      {.command = "lint", .options = lintOptions}, arguments,
      [&](std::string_view name, const std::string& value) {
        return takeOption(request, name, value);
      });
  if (!read)
    return 2;
  if (read->operands.empty())
    return usageError("lint", "no definition file given");
  request.files = read->operands;
  return runLint(request);
}
