// SPDX-License-Identifier: MIT
// Assembles one NASM file into a DOS .COM program and runs it in DOSBox without
// a display, through the code zarvo-dev run uses.
//
//   dos_box_run PROGRAM.asm OUTPUT_FILE [ARGUMENT...]
//
// OUTPUT_FILE receives the program's standard output byte for byte, as DOS
// wrote it (CR LF line ends). The program's exit code (0 to 255) is printed as
// one line on standard output. The arguments go to the program's command line.
//
// Exit status: 0 the program ran; 1 wrong usage (or arguments DOS cannot
// take); 2 nasm failed or warned (a warning counts as a failure: the
// generated code must assemble cleanly); 3 DOSBox failed, timed out
// (DOS_TIMEOUT seconds, default 60) or left no result, or OUTPUT_FILE could
// not be written.
//
// Every run works in its own scratch folder, so runs can go in parallel. Set
// DOS_KEEP=1 to keep the scratch folder for a look at what DOSBox saw.

#include "dev/running/dos_box.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

int usage(const char* program) {
  std::cerr << "usage: " << program << " PROGRAM.asm OUTPUT_FILE [ARGUMENT...]\n";
  return 1;
}

// DOS_TIMEOUT as a number of seconds, 60 when unset, nullopt when not a number.
std::optional<int> timeoutSeconds() {
  const char* text = std::getenv("DOS_TIMEOUT");
  if (text == nullptr || *text == '\0')
    return 60;
  char* end = nullptr;
  long seconds = std::strtol(text, &end, 10);
  if (*end != '\0' || seconds < 1 || seconds > 86400)
    return std::nullopt;
  return static_cast<int>(seconds);
}

int assembleAndRun(const std::string& asmPath, const std::string& outputPath,
                   const std::vector<std::string>& arguments, int timeout,
                   const std::string& scratch) {
  std::string comPath = scratch + "/PROG.COM";
  AssembleResult nasm = assemble(asmPath, comPath);
  if (!assembledCleanly(nasm)) {
    std::cerr << "nasm: " << asmPath << " did not assemble cleanly:\n" << nasm.messages;
    return 2;
  }
  DosResult run = runInDos(comPath, arguments, scratch, timeout);
  if (run.end != DosEnd::ran) {
    std::cerr << "dosbox: " << asmPath << ": " << run.failure << "\n" << run.logTail;
    return 3;
  }
  std::ofstream output(outputPath, std::ios::binary | std::ios::trunc);
  output << run.output;
  output.close();
  if (output.fail()) {
    std::cerr << "cannot write " << outputPath << "\n";
    return 3;
  }
  std::cout << run.exitCode << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return usage(argv[0]);
  std::vector<std::string> arguments(argv + 3, argv + argc);
  std::optional<int> timeout = timeoutSeconds();
  if (!timeout) {
    std::cerr << "DOS_TIMEOUT must be a number of seconds\n";
    return usage(argv[0]);
  }
  if (std::optional<std::string> refusal = refuseDosArguments(arguments)) {
    std::cerr << *refusal << "\n";
    return usage(argv[0]);
  }
  std::optional<std::string> scratch = makeScratchFolder("dos_box_run");
  if (!scratch) {
    std::cerr << "cannot make a scratch folder: " << std::strerror(errno) << "\n";
    return 3;
  }
  int status = assembleAndRun(argv[1], argv[2], arguments, *timeout, *scratch);
  const char* keep = std::getenv("DOS_KEEP");
  if (keep != nullptr && std::string(keep) == "1")
    std::cerr << "scratch folder: " << *scratch << "\n";
  else
    removeFolderTree(*scratch);
  return status;
}
