// SPDX-License-Identifier: MIT
#include "dev/dev.h"

#include "dev/running/interruptions.h"
#include "dev/running/running.h"
#include "dev/lsp/protocol/server.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The project's version, set once in the build, then the build number that
// zarvo's own version screen gives.
constexpr const char* versionScreen =
    "zarvo-dev (Zarvo) " ZARVO_VERSION " build #5\n"
    "Copyright (c) 2026 the Zarvo authors\n";

// The command table hands this text to runCommand, which prints it as it stands for --help or -h,
// so each line has to carry its own line break. The exit codes it promises scripts are part of the
// text: a change to what the command returns has to be made here too.
constexpr const char* lintUsage =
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

constexpr const char* traceUsage =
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

// The promise about removing lines rests on markLine and markStreamEnds, which write each marker
// as a line of its own. A marker joined to other text would take program output away with it.
constexpr const char* buildUsage =
    "Usage: zarvo-dev build SOURCE OUTPUT\n"
    "Writes what 'zarvo SOURCE OUTPUT' writes, plus NASM %line markers, so that\n"
    "NASM reports errors in generated code at the program's file and line.\n"
    "Removing every line that begins with %line gives zarvo's output.\n"
    "Exit code: zarvo's.\n";

constexpr const char* depsUsage =
    "Usage: zarvo-dev deps [-o FILE] SOURCE OUTPUT\n"
    "Prints one make rule, OUTPUT: SOURCE FILES..., naming every definition\n"
    "file and included source that compiling SOURCE reads, in the order they\n"
    "are first read, with make's escaping. Exit code: zarvo's.\n"
    "\n"
    "Options:\n"
    "  -o FILE     write the rule to FILE (for make's -include) instead\n";

// Code 127 for a missing program and 124 for a timeout are the ones a shell and the timeout
// command give, so scripts can read them the same way.
constexpr const char* runUsage =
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

constexpr const char* testUsage =
    "Usage: zarvo-dev test [-j N] [-v] [--update] [--tap | --junit FILE] [--cover]\n"
    "                      [--timeout SECONDS] [PATH...]\n"
    "Runs the tests of a language: every source in the PATH folders (the current\n"
    "folder by default, and the folders below it) with its definition and an\n"
    "expected result beside it, and every source PATH named. NAME.out holds the\n"
    "exact bytes the program prints, NAME.exit its exit code (0 without it),\n"
    "NAME.err the first line of the compile error it must give\n"
    "(FILE:LINE: error: TEXT) and, if any, its notes, NAME.in its standard input\n"
    "and NAME.args its arguments, one a line. Each test is compiled, assembled\n"
    "and run in DOSBox as 'zarvo-dev run' does; prints PASS NAME or FAIL NAME:\n"
    "WHAT, a diff of visible bytes for a different output, how many sources of\n"
    "the folders had no expected result, and N passed, N failed.\n"
    "Exit code: 0 all pass, 1 a test failed, 2 bad usage.\n"
    "\n"
    "Options:\n"
    "  -j N               run N tests at once (default: one per processor)\n"
    "  -v, --verbose      name each source skipped for want of an expected result\n"
    "  --update           show what changes, then write NAME.out and NAME.exit\n"
    "                     (or NAME.err) of the failing tests from their results\n"
    "  --tap              print TAP version 13\n"
    "  --junit FILE       also write a JUnit XML report to FILE\n"
    "  --cover            before N passed, N failed, print what 'zarvo-dev cover'\n"
    "                     prints over the tests that compiled (with --tap, each\n"
    "                     line after '# ')\n"
    "  --timeout SECONDS  stop a program after SECONDS (default 10)\n";

constexpr const char* lspUsage =
    "Usage: zarvo-dev lsp [--stdio]\n"
    "Runs the language server for definition files and the programs written in\n"
    "them: LSP 3.17 on standard input and output (docs/zarvo-dev.md tells how\n"
    "to set up Neovim, Emacs and Vim). It compiles the editor's unsaved text in\n"
    "child processes, 2 seconds each at most, and writes no file in your folders;\n"
    "NASM runs only when the client turns the \"nasm\" setting on.\n"
    "Exit code: 0 after shutdown and exit, 1 on exit without shutdown or at the\n"
    "end of the input, 2 bad usage.\n";

// The server speaks on standard input and output only, which --stdio names.
int runLsp(const std::vector<std::string>& arguments) {
  // A repeated --stdio passes, and anything else is refused before the server starts. That covers
  // `--` too: runCommand stops looking for --help there, so `lsp -- --help` ends with unknown
  // argument '--'.
  for (const std::string& argument : arguments)
    if (argument != "--stdio")
      return usageError("lsp", "unknown argument '" + argument + "'");
  return runLanguageServer();
}

// The commands, in the order the help screen lists them.
constexpr DevCommand commands[] = {
    {"trace", "show which rule takes each statement and what it writes", traceUsage, runTrace},
    {"why", "show why each rule takes a statement of a line or not", whyUsage, runWhy},
    {"cover", "count the statements each rule takes over sources", coverUsage, runCover},
    {"build", "write zarvo's output with NASM %line markers", buildUsage, runBuild},
    {"deps", "print a make rule of the files a compile reads", depsUsage, runDeps},
    {"run", "compile, assemble and run a program in DOSBox", runUsage, runRun},
    {"test", "run the sample programs and compare with their expected results", testUsage,
     runTest},
    {"lint", "report definition mistakes that compile silently", lintUsage, runLint},
    {"lsp", "run the language server for editors", lspUsage, runLsp},
};

// The comparison is of characters and exact, so 'li' does not find lint. The result points into
// the constant table and stays valid for the whole run; null means that no command has the name.
const DevCommand* findCommand(std::string_view name) {
  for (const DevCommand& command : commands)
    if (name == command.name)
      return &command;
  return nullptr;
}

// The list is built from the command table on every call, so a new entry there shows up here
// without a change.
std::string programHelp() {
  std::string help =
      "Usage: zarvo-dev COMMAND [OPTION]... ARGUMENT...\n"
      "The companion program of zarvo for writing language definitions.\n"
      "\n"
      "Commands:\n";
  for (const DevCommand& command : commands) {
    std::string name = command.name;
    // Pads the name to a column of 8: 'lsp' gets five spaces and 'trace' three. resize also cuts,
    // so a name of 8 letters would touch its summary and a longer one would lose its end.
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
  // std::exit does not unwind the stack, so no destructor of a local object runs after this point;
  // whatever must be tidied has to be called by hand before it.
  removeScratchFolders();
  if (!standardOutputFailed())
    std::exit(code);
  // zarvo's own report, which went through its text file, failed unseen.
  if (!standardOutputState.failed) {
    // strerror needs an error number. When none was recorded, EBADF stands in for it, so that the
    // message does not end in the text for error 0.
    const int failure = standardOutput.quietFailure != 0 ? standardOutput.quietFailure : EBADF;
    printError(std::string("cannot write standard output: ") + std::strerror(failure));
  }
  // The code passed in is dropped here, even a 0: output that did not arrive counts as a failure
  // whatever the command reached.
  std::exit(2);
}

// Serves both the program's own first argument and the arguments of a command, so -h works
// wherever --help does.
bool isHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// The screen counts as the whole run, so its exit code tells only whether it could be written.
int printScreen(std::string_view screen) { return writeStandardOutput(screen) ? 0 : 2; }

// --help and --version anywhere among a command's options answer at once.
int runCommand(const DevCommand& command, const std::vector<std::string>& arguments) {
  // The first match decides: `--version --help` prints the version. The scan comes before the
  // command checks anything, so a wrong option beside --help still gives the help.
  for (const std::string& argument : arguments) {
    // What follows `--` is the command's own business: in `build -- --help x`, --help is an
    // operand and not a request for this screen.
    if (argument == "--")
      break;
    if (isHelp(argument))
      return printScreen(command.usage);
    if (argument == "--version")
      return printScreen(versionScreen);
  }
  // The list goes on whole, with any `--` still in it, because the command needs it to see where
  // its own options end.
  return command.run(arguments);
}

int runCommandLine(int argumentCount, char** arguments) {
  // The first entry is the program's name, so with fewer than two there is no arguments[1] to
  // read. The empty command name leaves the hint at the program's own --help.
  if (argumentCount < 2)
    return usageError("", "no command given");
  const std::string_view first = arguments[1];
  if (isHelp(first))
    return printScreen(programHelp());
  if (first == "--version")
    return printScreen(versionScreen);
  // Help and version are answered above, before the lookup; below it they would be reported as
  // unknown options.
  const DevCommand* command = findCommand(first);
  // Both refusals end the same way and differ only in wording: '-x' is called an unknown option,
  // 'x' is no command.
  if (command == nullptr && first.starts_with('-'))
    return usageError("", "unknown option '" + std::string(first) + "'");
  if (command == nullptr)
    return usageError("", "'" + std::string(first) + "' is no command");
  // Skips the program's name and the command's: `zarvo-dev deps a b` has a count of 4 and passes
  // {a, b}. With a count of 2 the range is empty. The temporary list lives until runCommand has
  // returned, so a command may keep a reference to it while it runs.
  return runCommand(*command, std::vector<std::string>(arguments + 2, arguments + argumentCount));
}

}  // namespace

// There are two ways out: a command returns and the last lines here finish, or the exit hook calls
// endDevProgram, which never comes back. Both remove the scratch folders and let a failed standard
// output override the code, so a change to one belongs in the other.
int runDevProgram(int argumentCount, char** arguments) {
  // Has to come before anything opens a file: POSIX gives a new file the lowest free descriptor,
  // so with descriptor 1 closed the next file opened would receive what is printed.
  openClosedStandardDescriptors();
  // The scope needs a name: as an unnamed temporary it would end with this statement, before the
  // command runs.
  const HookScope ends({.exit = endDevProgram});
  stopTidilyOnSignals();
  const int code = runCommandLine(argumentCount, arguments);
  removeScratchFolders();
  // Asked only after the command is done, since its last write may be the one that fails. A 1 from
  // lint, for findings, then becomes 2 as well.
  return standardOutputFailed() ? 2 : code;
}
