// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/commands/option_reader.h"
#include "dev/running/build_deps.h"

// Reads the arguments of `zarvo-dev build` and hands its two operands to runBuild, whose result is
// the exit code. Wrong usage returns 2 before anything is compiled.
extern const char buildUsage[] =
    "Usage: zarvo-dev build SOURCE OUTPUT\n"
    "Writes what 'zarvo SOURCE OUTPUT' writes, plus NASM %line markers, so that\n"
    "NASM reports errors in generated code at the program's file and line.\n"
    "Removing every line that begins with %line gives zarvo's output.\n"
    "Exit code: zarvo's.\n";

int buildCommand(const std::vector<std::string>& arguments) {
  // With no options in the syntax, readOption refuses each one as unknown before it would call
  // this handler.
  const std::optional<ReadArguments> read =
      readArguments({.command = "build"}, arguments,
                    [](std::string_view, const std::string&) { return std::nullopt; });
  if (!read)
    return 2;
  if (read->operands.size() != 2)
    return usageError("build", "give a SOURCE and an OUTPUT");
  return runBuild(read->operands[0], read->operands[1]);
}
