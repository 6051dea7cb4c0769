#include "dev/dev.h"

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

// The commands, in the order the help screen lists them.
constexpr DevCommand commands[] = {
    {"lint", "report definition mistakes that compile silently", lintUsage, runLint},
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
