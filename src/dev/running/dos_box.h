// SPDX-License-Identifier: MIT
#pragma once
// Assembling a program with NASM and running the .COM headless in DOSBox, for
// zarvo-dev run and the DOS tests alike. Children start without a shell, so
// no argument is ever parsed by one, and each run works in a scratch folder of
// its own, so that runs at the same time never share a file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// ---- child_process.cpp ----

// The file `name` would start: itself when it holds a "/", otherwise the first
// executable regular file of that name in a folder of PATH.
std::optional<std::string> findProgram(std::string_view name);

// One child process to run.
struct ChildRun {
  std::vector<std::string> arguments;    // its argv; arguments[0] is found with findProgram
  std::vector<std::string> environment;  // NAME=VALUE entries set on top of ours
  std::string folder;                    // its working folder; empty keeps ours
  std::string outputFile;                // gets its stdout and stderr; empty: ChildResult::output
  std::chrono::milliseconds timeout{60'000};   // running longer gets it SIGTERM
  std::chrono::milliseconds killGrace{5'000};  // then SIGKILL if it is still there
};

// How a child process ended.
enum class ChildEnd : std::uint8_t {
  exited,      // by itself: status is its exit status
  signalled,   // killed by a signal, not by our timeout: status is the signal's number
  timedOut,    // it ran past the timeout and was killed
  notStarted,  // it never ran: status is the errno, failure says why
};

// What a child process did.
struct ChildResult {
  ChildEnd end = ChildEnd::notStarted;  // how it ended
  int status = 0;                       // exit status, signal or errno, as `end` says
  std::string output;                   // its stdout and stderr, when no outputFile was named
  std::string failure;                  // why it did not start, a line for a message
};

// Runs the child with /dev/null as its standard input and waits for its end.
// The child leads a process group of its own, so that stopping it stops
// what it started too, and a Ctrl-C at the terminal reaches only this
// process, which stops it in turn (stopTidilyOnSignals). It is killed when
// the thread that started it ends, so it never outlives this process.
ChildResult runChild(const ChildRun& run);

// The whole of a file this program made or reads back from a child (a
// scratch file, a kept one); nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);
// Writes a scratch file of this program's own whole, in place; false on a
// failure. Files a user names go through the platform's writeWholeOutput.
bool writeScratchFile(const std::string& path, std::string_view bytes);

// A new empty folder of its own, PREFIX.XXXXXX under $TMPDIR (or /tmp), as an
// absolute path; nullopt when it cannot be made (errno says why).
std::optional<std::string> makeScratchFolder(std::string_view prefix);
// Removes the folder and all it holds (a symbolic link, not what it points
// at); false when something is left.
bool removeFolderTree(const std::string& folder);

// ---- interruptions.cpp ----

// From now on SIGINT, SIGTERM and SIGHUP (each unless the program started
// with it ignored) end the process tidily: the running child's process group
// gets SIGTERM, then SIGKILL after a short grace; the child is waited for,
// the scratch folders and an unfinished output are removed, and the process
// dies of the same signal. Call it before any thread is started: the signals
// are taken by a thread of its own.
void stopTidilyOnSignals();
// fork(), unless the process is stopping (then it waits to be ended); the
// child is then one of those stopped on a signal, until forgetChild. Any
// number of threads may each have children running at once.
pid_t startKnownChild();
// The child was waited for; a process that is stopping waits here to be ended.
void forgetChild(pid_t child);
// Makes the file or folder with `make` (a mkdtemp or mkstemp on the path's
// XXXXXX; false with errno set when it fails) and remembers it for stopping,
// or removeScratchFolders, to remove: both at once, so a stop that comes
// meanwhile never misses it. A process that is stopping waits to be ended.
bool makeRememberedPath(std::string& path, bool (*make)(std::string& path));
// Removed by the caller: no longer one to remove on stopping.
void forgetScratchFolder(const std::string& folder);
// Removes every scratch folder not removed yet: the process ends.
void removeScratchFolders();

// ---- dos_box.cpp ----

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
