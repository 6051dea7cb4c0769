// SPDX-License-Identifier: MIT
#pragma once
// Assembling a program with NASM and running the .COM headless in DOSBox, for
// zarvo-dev run and the DOS tests alike. Each run works in a scratch folder of
// its own, so that runs at the same time never share a file.

#include "dev/running/child_process.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The longest command tail (a blank, then the arguments joined by blanks) a
// program gets whole; DOSBox cuts a longer one without a word.
constexpr std::size_t maxCommandTailLength = 126;

// Whether the character reaches the program as it is, from the batch line.
bool isSafeArgumentCharacter(char c);
// Why the arguments cannot be given to a DOS program, or nullopt when they can.
std::optional<std::string> refuseDosArguments(const std::vector<std::string>& arguments);

// What NASM made of a program.
struct AssembleResult {
  ChildEnd end = ChildEnd::notStarted;  // how nasm ended
  int status = 0;                       // as ChildResult::status
  std::string messages;  // all nasm printed (errors and warnings), or why it did not start
};

// Runs `nasm -f bin -w+all -o COM ASM`, for at most `timeoutSeconds`, in
// `folder` (empty: ours), which relative paths start from; NASM names the
// file in its messages as ASM is given.
AssembleResult assemble(const std::string& asmPath, const std::string& comPath,
                        int timeoutSeconds = 300, const std::string& folder = "");
// NASM wrote the .COM, whatever warnings it printed.
bool assembled(const AssembleResult& result);
// NASM wrote the .COM and printed nothing at all.
bool assembledCleanly(const AssembleResult& result);

// How a run in DOSBox ended.
enum class DosEnd : std::uint8_t {
  ran,         // output and exitCode are the program's
  refused,     // an argument cannot be passed (failure says which); nothing ran
  notStarted,  // the scratch folder could not be prepared or DOSBox could not start
  timedOut,    // DOSBox ran past the timeout and was killed
  noResult,    // DOSBox ended without the program's output and exit code
};

// What a program did in DOSBox.
struct DosResult {
  DosEnd end = DosEnd::noResult;  // how the run ended
  std::string output;             // its standard output, bytes as DOS wrote them (CR LF)
  int exitCode = 0;               // its DOS exit code, 0 to 255
  std::string failure;            // when it did not run: why, a line for a message
  std::string logTail;            // the last lines of DOSBox's log, when it timed out or left no result
};

// Where runInDos keeps everything DOSBox printed.
std::string dosboxLogPath(const std::string& scratchFolder);

// Runs the .COM as PROG.COM with the arguments in DOSBox, headless, from
// scratchFolder/c, and gives what it printed and its exit code. DOSBox's own
// files go into scratchFolder too. It gets `timeoutSeconds`, then is killed.
// With `input`, the program's standard input is redirected from those bytes.
DosResult runInDos(const std::string& comPath, const std::vector<std::string>& programArguments,
                   const std::string& scratchFolder, int timeoutSeconds,
                   const std::optional<std::string>& input = std::nullopt);
