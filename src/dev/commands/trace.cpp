// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/analysis/trace.h"
#include "dev/commands/option_reader.h"

// Reads the command line of "trace" into a TraceRequest, which holds the output form and the
// source, and gives it to runTrace. Its one option is stored while the arguments are read, the
// operand afterwards. The --help and --version of the usage text are missing from the option table
// because the program's entry answers them before traceCommand is called.
extern const char traceUsage[] =
    "Usage: zarvo-dev trace [--json] SOURCE\n"
    "Compiles SOURCE exactly as 'zarvo SOURCE' would and prints, for every\n"
    "statement, its source line, the rule that took it (definition file and\n"
    "line, pattern, captures) and the lines it wrote to the code and data\n"
    "streams. Generated statements appear indented under the body line that\n"
    "generated them. A compile error ends the trace as FILE:LINE: error: TEXT,\n"
    "with the failing statement, the statements that generated it and, for\n"
    "error 5, the three rules that came closest. No file is written.\n"
    "Exit code: zarvo's.\n"
    "\n"
    "Options:\n"
    "  --json      print the events as JSON Lines (docs/zarvo-dev.md lists the keys)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

namespace {
constexpr OptionSpec traceOptions[] = {{.name = "--json"}};
}  // namespace

int traceCommand(const std::vector<std::string>& arguments) {
  TraceRequest request;
  const std::optional<ReadArguments> read =
      readArguments({.command = "trace", .options = traceOptions}, arguments,
                    [&](std::string_view, const std::string&) -> std::optional<std::string> {
                      // The name is not looked at, as the table has a single entry; a second
                      // option would need a test of the name here.
                      request.json = true;
                      return std::nullopt;
                    });
  if (!read)
    return 2;
  // SOURCE may stand before or after --json, because operands do not end the options here.
  if (read->operands.size() != 1)
    return usageError("trace", "give one SOURCE");
  request.source = read->operands[0];
  return runTrace(request);
}
