// SPDX-License-Identifier: MIT
// One counted compile: the compile runs in a forked copy, which sends back
// what each rule took in a message of its own making, read here.
#include "definitions/tool_interface.h"
#include "dev/analysis/compile_watch.h"
#include "dev/analysis/trace.h"
#include "dev/running/cover.h"

#include "dev/running/isolated_run.h"
#include "dev/running/processes.h"
#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// ---- the child: one compile, counted ----

// What the compile in the child has seen.
struct Counting {
  int channel = -1;                                  // where the child sends its counts
  std::unordered_map<const Rule*, std::uint64_t> taken;  // statements per rule
  std::string report;                                // the error that ended the compile
};

Counting counting;

void appendNumber(std::string& message, std::uint64_t number) {
  for (int shift = 0; shift < 64; shift += 8)
    message += static_cast<char>((number >> shift) & 0xff);
}

void appendText(std::string& message, std::string_view text) {
  appendNumber(message, text.size());
  message.append(text);
}

// The definition's file as the platform recorded it when the loader opened
// it (device, inode), so that a file reached under two names, through a link
// or from two folders, counts once; {0, 0} when it is not known.
std::pair<std::uint64_t, std::uint64_t> definitionFile(const std::string& name) {
  for (const FileRead& file : filesRead())
    if (file.name == name)
      return {file.device, file.inode};
  struct stat info {};
  if (::stat(hostFileName(name).c_str(), &info) != 0)
    return {0, 0};
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The exit code, the report, then each loaded definition with its file and
// its rules.
std::string countsMessage(int exitCode) {
  std::string message;
  appendNumber(message, static_cast<std::uint64_t>(exitCode));
  appendText(message, counting.report);
  std::size_t loaded = 0;
  for (const DefinitionSlot& slot : state.definitionTable)
    loaded += slot.rules != nullptr ? 1 : 0;
  appendNumber(message, loaded);
  for (const DefinitionSlot& slot : state.definitionTable) {
    if (slot.rules == nullptr)
      continue;
    appendText(message, slot.rules->name);
    const auto [device, inode] = definitionFile(slot.rules->name);
    appendNumber(message, device);
    appendNumber(message, inode);
    appendNumber(message, slot.rules->rules.size());
    for (const Rule& rule : slot.rules->rules) {
      appendNumber(message, rule.line);
      appendText(message, rule.pattern);
      const auto found = counting.taken.find(&rule);
      appendNumber(message, found != counting.taken.end() ? found->second : 0);
    }
  }
  return message;
}

// Every end of the child's compile comes here, the clean one included.
[[noreturn]] void sendCountsAndExit(int code) {
  (void)writeAll(counting.channel, countsMessage(code));
  // _exit: the child of a fork has nothing to flush or tidy (its standard
  // output is /dev/null), and exit's handlers would run a leak check that
  // looks for the parent's threads, printing that it cannot stop them.
  ::_exit(code);
}

void keepRuntimeError(std::string_view operation, std::string_view name, int errorNumber) {
  counting.report = runtimeErrorReport(operation, name, errorNumber);
}

class CountingView : public WatchView {
  void statementMatched(const CompileWatch&, RunningStatement& statement,
                        const CaptureList&) override {
    ++counting.taken[statement.rule];
  }

  void error(const CompileWatch& watch, const WatchedError& error) override {
    if (error.runtime) {
      keepRuntimeError(error.operation, error.name, error.number);
      return;
    }
    const std::vector<SourcePlace>& sources = watch.sources();
    const std::string where = sources.empty() ? state.sourceName
                                              : sources.back().first + ":" +
                                                    std::to_string(sources.back().second);
    counting.report = where + ": error: " +
                      (error.message != nullptr ? *error.message
                                                : "error " + std::to_string(error.number));
  }
};

void compileCounted(void* source) {
  beginDiscardedRun();
  CountingView view;
  CompileWatch watch(view, *static_cast<const std::string*>(source));
  compileSource(*static_cast<const std::string*>(source));
  exitProcess(0);
}

[[noreturn]] void runCountingChild(const std::string& source, const std::string& folder,
                                   int channel) {
  counting.channel = channel;
  // Every end of the child's compile sends the counts; the child never returns.
  const HookScope ends({.exit = sendCountsAndExit});
  // Only the definitions this compile loads are to be counted, whatever the
  // caller compiled before.
  state = CompilerState{};
  forgetFilesRead();
  // The child's own output would mix into the parent's: everything it has to
  // say goes through the channel.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0)
    ::dup2(null, STDOUT_FILENO);
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    const int failure = errno;
    keepRuntimeError("enter", folder, failure);
    sendCountsAndExit(failure);
  }
  reportAllocationFailures();
  runOnLargeStack(compileCounted, const_cast<std::string*>(&source), runStackSize);
  sendCountsAndExit(0);
}

// ---- the parent: reading what the child sent ----

struct CountsReader {
  std::string_view rest;  // what is still to be read
  bool failed = false;    // the message ended early

  std::uint64_t number() {
    if (rest.size() < 8) {
      failed = true;
      rest = {};
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(rest[static_cast<std::size_t>(i)]);
    rest.remove_prefix(8);
    return value;
  }

  std::string text() {
    const std::uint64_t length = number();
    if (length > rest.size()) {
      failed = true;
      rest = {};
      return {};
    }
    // Fits: no longer than what is left, whatever size_t's width.
    const auto size = static_cast<std::size_t>(length);
    std::string value(rest.substr(0, size));
    rest.remove_prefix(size);
    return value;
  }
};

std::string shownName(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".")
    return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool readCounts(std::string_view message, const std::string& folder, CountedCompile& result,
                CoverageCounts& counts) {
  CountsReader reader{message};
  result.exitCode = static_cast<int>(reader.number());
  result.report = reader.text();
  const std::uint64_t definitions = reader.number();
  for (std::uint64_t d = 0; d < definitions && !reader.failed; ++d) {
    DefinitionCount definition;
    definition.name = shownName(folder, reader.text());
    definition.device = reader.number();
    definition.inode = reader.number();
    const std::uint64_t rules = reader.number();
    for (std::uint64_t r = 0; r < rules && !reader.failed; ++r) {
      RuleCount rule;
      rule.line = static_cast<std::uint32_t>(reader.number());
      rule.pattern = reader.text();
      rule.statements = reader.number();
      definition.rules.push_back(std::move(rule));
    }
    counts.definitions.push_back(std::move(definition));
  }
  return !reader.failed;
}

}  // namespace

CountedCompile countCoverage(const std::string& source, const std::string& folder,
                             CoverageCounts& counts) {
  CountedCompile result;
  const ForkedEnd end =
      runForked("zarvo-dev-counts", std::chrono::steady_clock::time_point::max(),
                [&](int output) -> int { runCountingChild(source, folder, output); });
  if (end.failure != ForkFailure::none) {
    result.exitCode = end.error;
    result.report = end.failure == ForkFailure::output
                        ? runtimeErrorReport("create", "counts file", end.error)
                        : runtimeErrorReport("start", "compile", end.error);
    return result;
  }
  CoverageCounts more;
  if (!readCounts(end.output, folder, result, more)) {
    result.counted = false;
    result.exitCode =
        WIFEXITED(end.status) && WEXITSTATUS(end.status) != 0 ? WEXITSTATUS(end.status) : 70;
    result.report = "zarvo-dev: the compile of '" + source + "' ended without its counts";
  }
  addCoverage(counts, more);
  return result;
}
