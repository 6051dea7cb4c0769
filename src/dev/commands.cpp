#include "dev/dev.h"

#include "dev/lsp/lsp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* versionScreen =
    "zarvo-dev (Zarvo) build #5\n"
    "Copyright (c) 2026 the Zarvo authors\n";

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
    "  capture-number section-end shadowed-rule marker-output\n"
    "(docs/lint.md explains each with an example).\n";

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

constexpr const char* runUsage =
    "Usage: zarvo-dev run [--keep DIR] SOURCE [-- ARGS]\n"
    "Compiles SOURCE with %line markers (its definition and includes are read\n"
    "from its folder), assembles it with nasm -f bin -w+all and runs the .COM\n"
    "headless in DOSBox with ARGS. Prints exactly what the program printed and\n"
    "exits with its DOS exit code.\n"
    "Exit code otherwise: zarvo's on a compile error, 125 NASM failed, 127 nasm\n"
    "or dosbox missing, 124 the program ran over 60 seconds, 126 DOSBox left no\n"
    "result, 2 bad usage.\n"
    "\n"
    "Options:\n"
    "  --keep DIR  leave the .asm, the .com and DOSBox's log in DIR\n";

constexpr const char* lspUsage =
    "Usage: zarvo-dev lsp [--stdio]\n"
    "Runs the language server for definition files and the programs written in\n"
    "them: LSP 3.17 on standard input and output (docs/zarvo-dev.md tells how\n"
    "to set up Neovim, Emacs and Vim). It compiles the editor's unsaved text in\n"
    "child processes, 2 seconds each at most, and writes no file.\n"
    "Exit code: 0 after shutdown and exit, 1 on exit without shutdown or at the\n"
    "end of the input, 2 bad usage.\n";

// The commands, in the order the help screen lists them.
constexpr DevCommand commands[] = {
    {"trace", "show which rule takes each statement and what it writes", traceUsage, runTrace},
    {"build", "write zarvo's output with NASM %line markers", buildUsage, runBuild},
    {"deps", "print a make rule of the files a compile reads", depsUsage, runDeps},
    {"run", "compile, assemble and run a program in DOSBox", runUsage, runRun},
    {"lint", "report definition mistakes that compile silently", lintUsage, runLint},
    {"lsp", "run the language server for editors", lspUsage, runLanguageServer},
};

const DevCommand* findCommand(std::string_view name) {
  for (const DevCommand& command : commands)
    if (name == command.name)
      return &command;
  return nullptr;
}

std::string programHelp() {
  std::string help =
      "Usage: zarvo-dev COMMAND [OPTION]... ARGUMENT...\n"
      "The companion program of zarvo for writing language definitions.\n"
      "\n"
      "Commands:\n";
  for (const DevCommand& command : commands) {
    std::string name = command.name;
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

bool isHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

int printScreen(std::string_view screen) { return writeStandardOutput(screen) ? 0 : 2; }

// --help and --version anywhere among a command's options answer at once.
int runCommand(const DevCommand& command, const std::vector<std::string>& arguments) {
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

}  // namespace

void printError(std::string_view text) {
  std::string line = "zarvo-dev: ";
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int usageError(std::string_view command, std::string_view text) {
  printError(text);
  std::string hint = "Try 'zarvo-dev ";
  if (!command.empty()) {
    hint.append(command);
    hint += ' ';
  }
  hint += "--help'.\n";
  std::fwrite(hint.data(), 1, hint.size(), stderr);
  return 2;
}

bool writeStandardOutput(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return true;
  const int failure = errno;
  printError(std::string("cannot write standard output: ") + std::strerror(failure));
  return false;
}

int runDevProgram(int argumentCount, char** arguments) {
  if (argumentCount < 2)
    return usageError("", "no command given");
  const std::string_view first = arguments[1];
  if (isHelp(first))
    return printScreen(programHelp());
  if (first == "--version")
    return printScreen(versionScreen);
  const DevCommand* command = findCommand(first);
  if (command == nullptr && first.starts_with('-'))
    return usageError("", "unknown option '" + std::string(first) + "'");
  if (command == nullptr)
    return usageError("", "'" + std::string(first) + "' is no command");
  return runCommand(*command, std::vector<std::string>(arguments + 2, arguments + argumentCount));
}
