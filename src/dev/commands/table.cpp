// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/analysis/command_output.h"
#include "dev/analysis/compile_watch.h"
#include "dev/commands/option_reader.h"
#include "dev/running/interruptions.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The commands, in the order the help screen lists them.
constexpr DevCommand commands[] = {
    {"trace", "show which rule takes each statement and what it writes", traceUsage, traceCommand},
    {"why", "show why each rule takes a statement of a line or not", whyUsage, whyCommand},
    {"cover", "count the statements each rule takes over sources", coverUsage, coverCommand},
    {"build", "write zarvo's output with NASM %line markers", buildUsage, buildCommand},
    {"deps", "print a make rule of the files a compile reads", depsUsage, depsCommand},
    {"run", "compile, assemble and run a program in DOSBox", runUsage, runCommand},
    {"test", "run the sample programs and compare with their expected results", testUsage,
     testCommand},
    {"lint", "report definition mistakes that compile silently", lintUsage, lintCommand},
    {"lsp", "run the language server for editors", lspUsage, lspCommand},
};

// Compares the whole name, case included, so abbreviations find nothing. The pointer leads into
// the static table and stays valid; null means no such command, and the caller chooses the
// message.
const DevCommand* findCommand(std::string_view name) {
  for (const DevCommand& command : commands)
    if (name == command.name)
      return &command;
  return nullptr;
}

// Built from the table on each call, so a command added there appears here by itself.
std::string programHelp() {
  std::string help =
      "Usage: zarvo-dev COMMAND [OPTION]... ARGUMENT...\n"
      "The companion program of zarvo for writing language definitions.\n"
      "\n"
      "Commands:\n";
  for (const DevCommand& command : commands) {
    std::string name = command.name;
    // Pads the name to eight characters to line up the summaries: "why" gets five blanks. A name
    // longer than eight would be cut, and one of exactly eight would touch its summary.
    name.resize(8, ' ');
    help += "  " + name + command.summary + "\n";
  }
  help +=
      "\n"
      "Options:\n"
      "  --help      show this help (COMMAND --help: the command's) and exit\n"
      "  --version   show the version and exit\n";
  return help;
}

// Every end of the program but a return from its command: a compile error,
// a run-time error. Scratch folders go, and a failed standard output turns
// the exit code into 2.
[[noreturn]] void endDevProgram(int code) {
  // Must come before std::exit, which does not return to runDevProgram, so the removal there is
  // never reached on this path.
  removeScratchFolders();
  if (!standardOutputFailed())
    std::exit(code);
  // zarvo's own report, which went through its text file, failed unseen.
  if (!standardOutputState.failed) {
    // With no error number recorded, EBADF stands in, so that the message still names a cause.
    const int failure = standardOutput.quietFailure != 0 ? standardOutput.quietFailure : EBADF;
    printError(std::string("cannot write standard output: ") + std::strerror(failure));
  }
  std::exit(2);
}

// Asked for the first argument and for each command's arguments before its own reader runs, so no
// command can give -h another meaning.
bool isHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

int printScreen(std::string_view screen) { return writeStandardOutput(screen) ? 0 : 2; }

// --help and --version anywhere among a command's options answer at once.
int answerCommand(const DevCommand& command, const std::vector<std::string>& arguments) {
  // Looks at the raw arguments without knowing which are operands or option values, and stops only
  // at "--". A program started by run therefore gets a --help of its own only as "run SOURCE --
  // --help".
  for (const std::string& argument : arguments) {
    if (argument == "--")
      break;
    if (isHelp(argument))
      return printScreen(command.usage);
    if (argument == "--version")
      return printScreen(versionScreen);
  }
  return command.run(arguments);
}

int runCommandLine(int argumentCount, char** arguments) {
  // Also guards the read of arguments[1] below, which holds no argument when the count is below 2.
  if (argumentCount < 2)
    return usageError("", "no command given");
  const std::string_view first = arguments[1];
  if (isHelp(first))
    return printScreen(programHelp());
  if (first == "--version")
    return printScreen(versionScreen);
  const DevCommand* command = findCommand(first);
  // Both branches mean that nothing was found; the leading "-" only decides the wording, so "-x"
  // is an unknown option and "x" is no command.
  if (command == nullptr && first.starts_with('-'))
    return usageError("", "unknown option '" + std::string(first) + "'");
  if (command == nullptr)
    return usageError("", "'" + std::string(first) + "' is no command");
  return answerCommand(*command,
                       std::vector<std::string>(arguments + 2, arguments + argumentCount));
}

}  // namespace

int runDevProgram(int argumentCount, char** arguments) {
  // Comes before other work because a newly opened file takes the lowest free descriptor: with
  // descriptor 1 closed, the next file opened would become standard output.
  openClosedStandardDescriptors();
  // The object needs its name: it lives until this function returns and so spans the whole
  // command, while an unnamed one would be gone at the end of this statement.
  const HookScope ends({.exit = endDevProgram});
  stopTidilyOnSignals();
  const int code = runCommandLine(argumentCount, arguments);
  removeScratchFolders();
  // A failed standard output outranks the command's own result, so even a 0 or a 1 becomes 2, as
  // in endDevProgram.
  return standardOutputFailed() ? 2 : code;
}
