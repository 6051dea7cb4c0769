// SPDX-License-Identifier: MIT
#include "dev/running/run_program.h"

#include "dev/analysis/command_output.h"
#include "dev/analysis/compile_watch.h"
#include "dev/running/child_process.h"
#include "dev/running/dos_box.h"
#include "dev/running/marked_program.h"
#include "dev/running/processes.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

// The tool's path, or a message saying how to install it on Debian.
std::optional<std::string> requireTool(const char* name) {
  std::optional<std::string> path = findProgram(name);
  if (!path)
    printError(std::string(name) + " not found on PATH; on Debian: apt-get install " + name);
  return path;
}

// The .asm with %line markers, compiled by this program's own build command.
// Its report, if any, goes to standard error, apart from what the program
// prints; returns zarvo's exit code.
int compileMarked(const RunRequest& request, const std::string& scratch) {
  ChildResult result = compileMarkedInto(request.source, scratch);
  if (!result.output.empty())
    std::fwrite(result.output.data(), 1, result.output.size(), stderr);
  if (result.end == ChildEnd::exited)
    return result.status;
  printError(result.end == ChildEnd::notStarted ? "cannot compile: " + result.failure
                                                 : "the compile did not end by itself");
  return 2;
}

// The files the compile child read become this process's own, for
// writeWholeOutput to refuse.
void takeFilesRead(const std::string& scratch) {
  std::istringstream lines(readWholeFile(filesReadList(scratch)).value_or(""));
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  while (lines >> device >> inode)
    recordFileRead("", device, inode);
}

// zarvo's run-time report, on standard error as every message of run.
void reportOnStandardError(std::string_view operation, std::string_view name, int errorNumber) {
  std::string line = runtimeErrorReport(operation, name, errorNumber) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Copies what the run made into the folder --keep names, each file as zarvo
// writes its output: replaced whole or not at all, and never over a file
// the compile read (a source named PROG.asm kept in its own folder). The
// names are this program's choice, so a link in their place is replaced,
// not followed. A refusal or a failure ends the run with zarvo's report.
void keepFiles(const std::string& scratch, const std::string& stem, const std::string& folder) {
  // A folder that cannot be made is reported by the first file's creation.
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  const std::pair<std::string, std::string> files[] = {
      {scratch + "/" + stem + ".asm", stem + ".asm"},
      {scratch + "/PROG.COM", stem + ".com"},
      {dosboxLogPath(scratch), "dosbox.log"},
  };
  takeFilesRead(scratch);
  const HookScope reports({.runtimeError = reportOnStandardError});
  for (const auto& [from, to] : files) {
    const std::string kept = (std::filesystem::path(folder) / to).string();
    if (std::filesystem::exists(from) && isFileRead(kept))
      reportRuntimeError("create", kept, EBUSY);
  }
  for (const auto& [from, to] : files) {
    std::optional<std::string> bytes = readWholeFile(from);
    if (!bytes)
      continue;
    writeWholeOutput((std::filesystem::path(folder) / to).string(), *bytes, true);
  }
}

// What run gives the program as its standard input: from a terminal
// nothing (DOS's own, the keyboard DOSBox never gets here), otherwise all
// of it, at most maxInputBytes, which the program reads from a file as a
// test's NAME.in.
struct ProgramInput {
  std::optional<std::string> bytes;  // nullopt: no redirection
  std::string problem;               // why it cannot be given; empty when it can
};

constexpr std::size_t maxInputBytes = std::size_t{64} << 20;

ProgramInput readProgramInput() {
  ProgramInput input;
  if (::isatty(STDIN_FILENO) == 1)
    return input;
  std::string bytes;
  // A descriptor closed at start-up is held open on the null device for
  // writing (holdStandardDescriptors): no input, as from /dev/null.
  if ((::fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    input.bytes = std::move(bytes);
    return input;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      input.problem = std::string("cannot read standard input: ") + std::strerror(errno);
      return input;
    }
    if (got == 0)
      break;
    if (bytes.size() + static_cast<std::size_t>(got) > maxInputBytes) {
      input.problem = "standard input holds more than " + std::to_string(maxInputBytes >> 20) +
                      " MiB, the most run gives a program";
      return input;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  input.bytes = std::move(bytes);
  return input;
}

// Everything after the tools are found, in a scratch folder of its own.
int runInScratch(const RunRequest& request, const std::string& scratch) {
  const std::string comPath = scratch + "/PROG.COM";
  if (int code = compileMarked(request, scratch); code != 0)
    return code;
  AssembleResult assembly = assembleMarked(scratch, assemblyName(request.source));
  if (!assembly.messages.empty())
    std::fwrite(assembly.messages.data(), 1, assembly.messages.size(), stderr);
  if (!assembled(assembly))
    return 125;
  const ProgramInput input = readProgramInput();
  if (!input.problem.empty()) {
    printError(input.problem);
    return 2;
  }
  DosResult result =
      runInDos(comPath, request.programArguments, scratch, request.timeoutSeconds, input.bytes);
  if (result.end == DosEnd::timedOut) {
    printError(request.source + " did not finish within " +
               std::to_string(request.timeoutSeconds) + " s");
    if (request.verbose)
      std::fwrite(result.logTail.data(), 1, result.logTail.size(), stderr);
    return 124;
  }
  if (result.end != DosEnd::ran) {
    printError(result.failure);
    if (!result.logTail.empty())
      std::fwrite(result.logTail.data(), 1, result.logTail.size(), stderr);
    return 126;
  }
  if (!writeStandardOutput(result.output))
    return 2;
  return result.exitCode;
}

}  // namespace

int runRun(const RunRequest& request) {
  if (!requireTool("nasm") || !requireTool("dosbox"))
    return 127;
  std::optional<std::string> scratch = makeScratchFolder("zarvo-dev-run");
  if (!scratch) {
    printError(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    return 2;
  }
  int code = runInScratch(request, *scratch);
  const std::string stem = std::filesystem::path(request.source).stem().string();
  if (!request.keepFolder.empty())
    keepFiles(*scratch, stem, request.keepFolder);
  removeFolderTree(*scratch);
  return code;
}
