// SPDX-License-Identifier: MIT
#include "dev/running/test_case.h"

#include "dev/analysis/trace.h"
#include "dev/analysis/visible_bytes.h"
#include "dev/running/child_process.h"
#include "dev/running/dos_box.h"
#include "dev/running/marked_program.h"
#include "dev/running/processes.h"
#include "dev/running/test_report.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A file beside the source: absent, read, or there but unreadable.
struct SideFile {
  std::optional<std::string> bytes;  // what it holds, when it is there and readable
  std::string problem;               // why it is there but cannot be read; empty otherwise
};

SideFile readSideFile(const std::string& path) {
  SideFile file;
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    return file;
  if (std::filesystem::is_directory(path, error)) {
    file.problem = "cannot read '" + path + "': " + std::strerror(EISDIR);
    return file;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    file.problem = "cannot read '" + path + "': " + std::strerror(errno);
    return file;
  }
  file.bytes = std::move(bytes);
  return file;
}

// What the files beside a source expect.
struct Expectations {
  std::string stem;                     // the source's path without its extension
  std::optional<std::string> output;    // NAME.out: the exact bytes printed
  std::optional<std::string> exitText;  // NAME.exit as it stands
  std::optional<int> exitCode;          // read from it; 0 when there is no NAME.exit
  std::optional<std::string> errorFile; // NAME.err as it stands
  std::string errorLine;                // its first line, without the line end
  std::string errorNotes;               // the lines after it, each with "\n"; empty for none
  std::optional<std::string> input;     // NAME.in: the program's standard input
  std::vector<std::string> arguments;   // NAME.args, one argument a line
  std::string problem;                  // a file that cannot be used; empty when all can
};

std::string firstLine(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  return std::string(line);
}

// "42", with blanks and line ends around it, is the code 42.
std::optional<int> readExitCode(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
  if (text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int code = std::stoi(std::string(text));
  return code <= 255 ? std::optional(code) : std::nullopt;
}

// Lines as `mapfile` reads them: each ends at LF (a CR before it goes too),
// and a last line without one still counts.
std::vector<std::string> argumentLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Expectations readExpectations(const std::string& source) {
  Expectations expected;
  expected.stem = testStem(source);
  auto take = [&](const char* suffix) {
    SideFile file = readSideFile(expected.stem + suffix);
    if (expected.problem.empty())
      expected.problem = file.problem;
    return file.bytes;
  };
  expected.output = take(".out");
  expected.exitText = take(".exit");
  expected.errorFile = take(".err");
  expected.input = take(".in");
  std::optional<std::string> arguments = take(".args");
  expected.exitCode = expected.exitText ? readExitCode(*expected.exitText) : 0;
  if (!expected.exitCode && expected.problem.empty())
    expected.problem = "'" + expected.stem + ".exit' holds no exit code from 0 to 255";
  if (expected.errorFile) {
    expected.errorLine = firstLine(*expected.errorFile);
    // The notes are the lines after the first, line ends as trace writes
    // them; blank lines at the end do not count.
    std::vector<std::string> lines = argumentLines(*expected.errorFile);
    while (lines.size() > 1 && lines.back().find_first_not_of(" \t") == std::string::npos)
      lines.pop_back();
    for (std::size_t i = 1; i < lines.size(); ++i)
      expected.errorNotes += lines[i] + "\n";
  }
  if (arguments)
    expected.arguments = argumentLines(*arguments);
  if (std::optional<std::string> refused = refuseDosArguments(expected.arguments);
      refused && expected.problem.empty())
    expected.problem = "'" + expected.stem + ".args': " + *refused;
  return expected;
}

// How far a test got, and what it saw there.
enum class Stage : std::uint8_t {
  compileFailed,  // zarvo reported an error: errorLine and report say which
  ran,            // the program ran: output and exitCode are its own
  broken,         // something else went wrong: failure says what
};

struct Outcome {
  Stage stage = Stage::broken;  // how far it got
  std::string errorLine;        // the compile error's first line, in the GNU form
  std::string report;           // the whole error report, for standard error
  std::string notes;            // the notes of a generated statement no rule took, as lines
  std::string output;           // what the program printed
  int exitCode = 0;             // its exit code
  std::string failure;          // what went wrong, for the FAIL line
  std::string messages;         // NASM's messages, for standard error
  bool compiled = false;        // the compile ended by itself, with or without an error
};

Outcome brokenOutcome(std::string failure) {
  Outcome outcome;
  outcome.failure = std::move(failure);
  return outcome;
}

std::string childFailure(const char* what, const ChildResult& child) {
  switch (child.end) {
  case ChildEnd::notStarted:
    return std::string("cannot ") + what + ": " + child.failure;
  case ChildEnd::signalled:
    return std::string(what) + " was killed by signal " + std::to_string(child.status);
  case ChildEnd::timedOut:
    return std::string(what) + " did not end by itself";
  case ChildEnd::exited:
    break;
  }
  return std::string(what) + " ended with exit status " + std::to_string(child.status);
}

// The end of trace's text, which holds the error report: the last line that
// starts in column 1 (the report's first line: FILE:LINE: error: TEXT, or
// zarvo's run-time report) and the indented lines under it. Read line by
// line, since a long program traces many lines before it.
std::pair<std::string, std::string> errorReportOf(const std::string& tracePath) {
  std::ifstream in(tracePath, std::ios::binary);
  std::string line;
  std::string first;
  std::string report;
  while (std::getline(in, line)) {
    if (!line.starts_with(' ')) {
      first = line;
      report.clear();
    }
    report += line + "\n";
  }
  return {first, report};
}

// The compile with trace first: it writes no file, so a test of a compile
// error leaves no code.$$$ or data.$$$ behind in the source's folder, and it
// gives the error in the GNU form. Only a program that compiles is built.
std::optional<Outcome> compileError(const std::string& source, const std::string& scratch) {
  std::filesystem::path path(source);
  ChildRun trace;
  trace.arguments = {"/proc/self/exe", "trace", "--", path.filename().string()};
  trace.folder = path.has_parent_path() ? path.parent_path().string() : std::string();
  trace.outputFile = scratch + "/trace.txt";
  trace.environment = {std::string(notesFileVariable) + "=" + scratch + "/notes.txt"};
  trace.timeout = std::chrono::hours(1);
  ChildResult result = runChild(trace);
  if (result.end == ChildEnd::exited && result.status == 0)
    return std::nullopt;
  if (result.end != ChildEnd::exited)
    return brokenOutcome(childFailure("the compile", result));
  Outcome outcome;
  outcome.stage = Stage::compileFailed;
  outcome.compiled = true;
  std::tie(outcome.errorLine, outcome.report) = errorReportOf(trace.outputFile);
  outcome.notes = readWholeFile(scratch + "/notes.txt").value_or("");
  outcome.report += outcome.notes;
  return outcome;
}

Outcome compileAndRun(const std::string& source, const Expectations& expected,
                      const std::string& scratch, int timeoutSeconds) {
  if (std::optional<Outcome> failed = compileError(source, scratch))
    return *failed;
  ChildResult build = compileMarkedInto(source, scratch);
  if (build.end != ChildEnd::exited || build.status != 0) {
    Outcome outcome = brokenOutcome(childFailure("the marked build", build));
    outcome.messages = build.output;
    outcome.compiled = true;
    return outcome;
  }
  Outcome outcome;
  outcome.compiled = true;
  AssembleResult assembly = assembleMarked(scratch, assemblyName(source));
  outcome.messages = assembly.messages;
  if (!assembled(assembly)) {
    outcome.failure = "NASM rejected the assembly";
    return outcome;
  }
  // Without NAME.in the input is empty, as /dev/null is for a program here,
  // so that a program that reads it ends instead of waiting for a keyboard.
  DosResult run = runInDos(scratch + "/PROG.COM", expected.arguments, scratch, timeoutSeconds,
                           expected.input.value_or(""));
  if (run.end == DosEnd::timedOut) {
    outcome.failure = "did not finish within " + std::to_string(timeoutSeconds) + " s";
    return outcome;
  }
  if (run.end != DosEnd::ran) {
    outcome.failure = run.failure;
    outcome.messages += run.logTail;
    return outcome;
  }
  outcome.stage = Stage::ran;
  outcome.output = std::move(run.output);
  outcome.exitCode = run.exitCode;
  return outcome;
}

// Adds the change to `path` unless it holds `after` already.
void addChange(TestResult& result, const std::string& scratch, const std::string& path,
               const std::optional<std::string>& before, const std::optional<std::string>& after) {
  if (before == after)
    return;
  FileChange change;
  change.path = path;
  change.before = before;
  change.after = after;
  change.shown = unifiedDiff(scratch, before.value_or(""), after.value_or(""), path,
                             after ? path + " (new)" : path + " (removed)");
  result.changes.push_back(std::move(change));
}

void judgeExpectedError(TestResult& result, const Expectations& expected, const Outcome& outcome,
                        const std::string& scratch) {
  const std::string errPath = expected.stem + ".err";
  if (outcome.stage == Stage::compileFailed) {
    // An NAME.err of one line pins the error; one with notes, the notes too.
    const std::string wanted = expected.errorLine + "\n" + expected.errorNotes;
    const std::string got =
        outcome.errorLine + "\n" + (expected.errorNotes.empty() ? "" : outcome.notes);
    if (got == wanted) {
      result.passed = true;
      return;
    }
    result.reason = "the compile error differs";
    result.details = unifiedDiff(scratch, wanted, got, errPath, "compile error");
    result.messages = outcome.report;
    result.updatable = true;
    addChange(result, scratch, errPath, expected.errorFile,
              outcome.errorLine + "\n" + outcome.notes);
    return;
  }
  result.reason = "compiled without the error '" + errPath + "' expects";
  if (outcome.stage == Stage::broken) {
    result.reason += ", then " + outcome.failure;
    return;
  }
  // The program now compiles: its results replace the error.
  result.updatable = true;
  addChange(result, scratch, errPath, expected.errorFile, std::nullopt);
  addChange(result, scratch, expected.stem + ".out", expected.output, outcome.output);
  if (expected.exitText || outcome.exitCode != 0)
    addChange(result, scratch, expected.stem + ".exit", expected.exitText,
              std::to_string(outcome.exitCode) + "\n");
}

void judgeRun(TestResult& result, const Expectations& expected, const Outcome& outcome,
              const std::string& scratch) {
  const bool nothingExpected = !expected.output && !expected.exitText;
  std::vector<std::string> differences;
  if (nothingExpected)
    differences.push_back("no expected result ('" + expected.stem + ".out', '" + expected.stem +
                          ".exit' or '" + expected.stem + ".err')");
  if (expected.output && *expected.output != outcome.output) {
    differences.push_back("output differs");
    result.details = unifiedDiff(scratch, *expected.output, outcome.output,
                                 expected.stem + ".out", "output");
  }
  if (!nothingExpected && outcome.exitCode != *expected.exitCode)
    differences.push_back("exit code " + std::to_string(outcome.exitCode) + ", expected " +
                          std::to_string(*expected.exitCode));
  if (differences.empty()) {
    result.passed = true;
    return;
  }
  for (const std::string& difference : differences)
    result.reason += (result.reason.empty() ? "" : ", ") + difference;
  result.updatable = true;
  if (expected.output || nothingExpected)
    addChange(result, scratch, expected.stem + ".out", expected.output, outcome.output);
  // Without NAME.exit the code is 0: only another one needs the file.
  if (expected.exitText || outcome.exitCode != 0)
    addChange(result, scratch, expected.stem + ".exit", expected.exitText,
              std::to_string(outcome.exitCode) + "\n");
}

void judge(TestResult& result, const Expectations& expected, const Outcome& outcome,
           const std::string& scratch) {
  result.messages = outcome.messages;
  if (expected.errorFile) {
    judgeExpectedError(result, expected, outcome, scratch);
    return;
  }
  switch (outcome.stage) {
  case Stage::compileFailed:
    result.reason = "compile error: " + visibleBytes(outcome.errorLine);
    result.messages = outcome.report;
    result.updatable = true;
    addChange(result, scratch, expected.stem + ".err", std::nullopt,
              outcome.errorLine + "\n" + outcome.notes);
    return;
  case Stage::broken:
    result.reason = outcome.failure;
    return;
  case Stage::ran:
    judgeRun(result, expected, outcome, scratch);
    return;
  }
}

TestResult runInScratch(const TestCase& test, int timeoutSeconds) {
  TestResult result;
  if (!test.problem.empty()) {
    result.reason = test.problem;
    return result;
  }
  Expectations expected = readExpectations(test.source);
  if (!expected.problem.empty()) {
    result.reason = expected.problem;
    return result;
  }
  std::optional<std::string> scratch = makeScratchFolder("zarvo-dev-test");
  if (!scratch) {
    result.reason = std::string("cannot make a scratch folder: ") + std::strerror(errno);
    return result;
  }
  Outcome outcome = compileAndRun(test.source, expected, *scratch, timeoutSeconds);
  judge(result, expected, outcome, *scratch);
  result.compiled = outcome.compiled;
  removeFolderTree(*scratch);
  return result;
}

}  // namespace

std::string testStem(std::string_view source) {
  const std::size_t folderEnd = source.find_last_of('/');
  const std::size_t nameStart = folderEnd == std::string_view::npos ? 0 : folderEnd + 1;
  const std::size_t dot = source.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart)
    return std::string(source);
  return std::string(source.substr(0, dot));
}

TestResult runTestCase(const TestCase& test, int timeoutSeconds) {
  const auto start = std::chrono::steady_clock::now();
  TestResult result = runInScratch(test, timeoutSeconds);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}
