// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/commands/option_reader.h"
#include "dev/running/dos_box.h"
#include "dev/running/marked_program.h"
#include "dev/running/run_program.h"

// Turns the command line of "run" into a RunRequest and hands it to runRun, whose result is the
// exit code. readArguments calls takeOption for each option it meets, so the request fills up
// while the arguments are still being read. SOURCE and the program's own arguments are copied in
// afterwards from what the reader returns. Bad usage ends in 2 before runRun is called.
extern const char runUsage[] =
    "Usage: zarvo-dev run [--keep DIR] [--timeout SECONDS] [--verbose] SOURCE [--] [ARGS]\n"
    "Compiles SOURCE with %line markers (its definition and includes are read\n"
    "from its folder), assembles it with nasm -f bin -w+all and runs the .COM\n"
    "headless in DOSBox with ARGS, everything after SOURCE (a -- right after it\n"
    "is left out). Standard input, unless it is a terminal, is the program's,\n"
    "all of it (at most 64 MiB) through a file. Prints exactly what the program\n"
    "printed and exits with its DOS exit code; zarvo's and NASM's messages go\n"
    "to standard error.\n"
    "Exit code otherwise: zarvo's on a compile error, 125 NASM failed, 127 nasm\n"
    "or dosbox missing, 124 the program ran past the timeout, 126 DOSBox left\n"
    "no result, 2 bad usage or standard input that cannot be given.\n"
    "\n"
    "Options (before SOURCE):\n"
    "  --keep DIR         leave the .asm, the .com and DOSBox's log in DIR\n"
    "  --timeout SECONDS  stop the program after SECONDS (default 10)\n"
    "  --verbose          show the end of DOSBox's log after a timeout too\n";

namespace {

// The reader hands these names to takeOption, which compares them as text, so a new entry here
// needs its own branch there.
constexpr OptionSpec runOptions[] = {
    {.name = "--keep", .value = OptionValue::next, .missing = "--keep needs a DIR"},
    {.name = "--timeout", .value = OptionValue::next, .missing = timeoutUsage},
    {.name = "--verbose"},
};

// Returning a text refuses the option and makes readArguments give up; nullopt accepts it. An
// option given twice keeps its last value, since each call overwrites the field.
std::optional<std::string> takeOption(RunRequest& request, std::string_view name,
                                      const std::string& value) {
  if (name == "--keep") {
    request.keepFolder = value;
  } else if (name == "--timeout") {
    // A value that cannot be read gives the same text as a missing one, so both mistakes look
    // alike to the user.
    const std::optional<int> seconds = readTimeoutSeconds(value);
    if (!seconds)
      return timeoutUsage;
    request.timeoutSeconds = *seconds;
  } else {
    // Only --verbose is left here, because the reader passes on no name outside the table.
    request.verbose = true;
  }
  return std::nullopt;
}

}  // namespace

// The options come before SOURCE; everything after it is the program's.
int runCommand(const std::vector<std::string>& arguments) {
  RunRequest request;
  const std::optional<ReadArguments> read = readArguments(
      {.command = "run", .options = runOptions, .firstOperandEndsOptions = true}, arguments,
      [&](std::string_view name, const std::string& value) {
        return takeOption(request, name, value);
      });
  // The reader has already printed the error, so only the exit code is left to give.
  if (!read)
    return 2;
  if (read->operands.empty())
    return usageError("run", "give one SOURCE");
  // The first operand ends the options, so SOURCE is the only operand and the remainder is in
  // rest: "--timeout 5 a.src -- x y" gives a.src here and x, y as the program's arguments.
  request.source = read->operands[0];
  request.programArguments = read->rest;
  if (std::optional<std::string> refused = refuseDosArguments(request.programArguments))
    return usageError("run", *refused);
  return runRun(request);
}
