// SPDX-License-Identifier: MIT
#include "dev/running/test_command.h"

#include "dev/analysis/command_output.h"
#include "dev/running/child_process.h"
#include "dev/running/cover.h"
#include "dev/running/test_case.h"
#include "dev/running/test_discovery.h"
#include "dev/running/test_report.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// ---- running them ----

// Results come in as the tests end; they are printed in the tests' order.
struct ResultBoard {
  std::mutex lock;                                // guards results
  std::condition_variable arrived;                // told of each result put in
  std::vector<std::optional<TestResult>> results;  // by test; empty until it ends
};

void runWorker(const std::vector<TestCase>& tests, int timeoutSeconds,
               std::atomic<std::size_t>& next, ResultBoard& board) {
  for (;;) {
    const std::size_t index = next++;
    if (index >= tests.size())
      return;
    TestResult result = runTestCase(tests[index], timeoutSeconds);
    std::lock_guard<std::mutex> hold(board.lock);
    board.results[index] = std::move(result);
    board.arrived.notify_all();
  }
}

void writeStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Runs the tests `jobs` at a time and prints each result in order as soon
// as it and those before it are in.
std::vector<TestResult> runAndPrint(const std::vector<TestCase>& tests, const TestRequest& request,
                                    std::size_t jobs, bool& writeFailed) {
  ResultBoard board;
  board.results.resize(tests.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < std::min(jobs, tests.size()); ++i)
    workers.emplace_back(runWorker, std::cref(tests), request.timeoutSeconds, std::ref(next),
                         std::ref(board));
  std::vector<TestResult> results;
  for (std::size_t i = 0; i < tests.size(); ++i) {
    std::unique_lock<std::mutex> hold(board.lock);
    board.arrived.wait(hold, [&] { return board.results[i].has_value(); });
    results.push_back(std::move(*board.results[i]));
    hold.unlock();
    const TestResult& result = results.back();
    writeStandardError(result.messages);
    const std::string lines = request.tap ? tapResultLines(i + 1, tests[i], result)
                                          : textResultLine(tests[i], result, !request.update);
    if (!writeFailed && !writeStandardOutput(lines))
      writeFailed = true;
  }
  for (std::thread& worker : workers)
    worker.join();
  return results;
}

// ---- writing files ----

// A symbolic link stays: the file it names is the one replaced.
fs::path replacedFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_symlink(path, error))
    return path;
  fs::path named = fs::weakly_canonical(path, error);
  return error ? fs::path(path) : named;
}

// Writes the file whole or not at all: under a temporary name beside it,
// then renamed over it. The mode is the old file's, or the one a new file
// gets. Says why not, or returns empty.
std::string replaceWhole(const std::string& path, std::string_view bytes) {
  const fs::path target = replacedFile(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0)
    return "cannot create a file beside '" + path + "': " + std::strerror(errno);
  struct stat old {};
  mode_t mode = 0;
  if (stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool written = fchmod(descriptor, mode) == 0;
  for (std::size_t done = 0; written && done < bytes.size();) {
    ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    written = wrote > 0;
    done += written ? static_cast<std::size_t>(wrote) : 0;
  }
  const int failure = errno;
  if (close(descriptor) != 0 && written)
    written = false;
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = written ? errno : failure;
    unlink(temporary.c_str());
    return "cannot write '" + path + "': " + std::strerror(error);
  }
  return "";
}

// Shows each change, then makes them all; false when one could not be made
// or a failed test has none that would make it pass.
bool updateExpectedFiles(const std::vector<TestCase>& tests,
                         const std::vector<TestResult>& results, bool tap) {
  const std::string margin = tap ? "# " : "";
  bool complete = true;
  std::string shown;
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const TestResult& result = results[i];
    if (result.passed)
      continue;
    if (!result.updatable) {
      complete = false;
      shown += margin + "not updated " + tests[i].name + ": " + result.reason + "\n";
      continue;
    }
    for (const FileChange& change : result.changes) {
      const char* verb = !change.after ? "remove " : change.before ? "update " : "create ";
      shown += margin + verb + change.path + "\n";
      if (!tap)
        shown += change.shown;
    }
  }
  writeStandardOutput(shown);
  for (std::size_t i = 0; i < tests.size(); ++i) {
    if (results[i].passed || !results[i].updatable)
      continue;
    for (const FileChange& change : results[i].changes) {
      std::string problem;
      std::error_code error;
      if (change.after)
        problem = replaceWhole(change.path, *change.after);
      else if (!fs::remove(change.path, error) && error)
        problem = "cannot remove '" + change.path + "': " + error.message();
      if (!problem.empty()) {
        printError(problem);
        complete = false;
      }
    }
  }
  return complete;
}

// cover's report over the tests whose compile ended, each compiled again as
// the test was, in its own folder, and summed in the tests' order, so that
// -j changes nothing. The compiles come one after another once the workers
// are gone: a counted compile is a fork that runs the compiler without an
// exec, and another thread could hold a lock it needs at the fork.
std::string coverageOfTests(const std::vector<TestCase>& tests,
                            const std::vector<TestResult>& results) {
  CoverageCounts counts;
  for (std::size_t i = 0; i < tests.size(); ++i) {
    if (!results[i].compiled)
      continue;
    const fs::path source(tests[i].source);
    const CountedCompile compile =
        countCoverage(source.filename().string(), source.parent_path().string(), counts);
    // The compile's own error is the test's business, reported with it.
    if (!compile.counted)
      writeStandardError(compile.report + "\n");
  }
  return coverageReport(counts, false);
}

// Each line of the text after "# ", a TAP comment.
std::string tapComments(std::string_view text) {
  std::string comments;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    comments += "# ";
    comments += text.substr(0, end);
    comments += '\n';
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return comments;
}

// The sources a folder holds without an expected result: how many, and
// with -v which, so that a test whose files are missing is not lost unseen.
std::string skippedReport(const std::vector<std::string>& skipped, bool verbose) {
  if (skipped.empty())
    return "";
  std::string report;
  if (verbose)
    for (const std::string& source : skipped)
      report += "SKIP " + source + ": no expected result ('" + testStem(source) + ".out', '" +
                testStem(source) + ".exit' or '" + testStem(source) + ".err')\n";
  const bool one = skipped.size() == 1;
  report += "skipped " + std::to_string(skipped.size()) + (one ? " source" : " sources") +
            " without an expected result";
  if (!verbose)
    report += one ? " (-v names it)" : " (-v names them)";
  return report + "\n";
}

std::string summary(const std::vector<TestResult>& results) {
  const auto passed =
      std::count_if(results.begin(), results.end(), [](const TestResult& r) { return r.passed; });
  return std::to_string(passed) + " passed, " +
         std::to_string(results.size() - static_cast<std::size_t>(passed)) + " failed\n";
}

}  // namespace

int runTest(const TestRequest& request) {
  std::vector<TestCase> tests;
  std::vector<std::string> skipped;
  findTests(request.paths, tests, skipped);
  for (const char* tool : {"nasm", "dosbox"})
    if (!tests.empty() && !findProgram(tool)) {
      printError(std::string(tool) + " not found on PATH; on Debian: apt-get install " + tool);
      return 2;
    }
  std::size_t jobs = request.jobs;
  if (jobs == 0)
    jobs = std::max(1U, std::thread::hardware_concurrency());
  bool writeFailed = false;
  if (request.tap)
    writeFailed = !writeStandardOutput("TAP version 13\n1.." + std::to_string(tests.size()) + "\n");
  std::vector<TestResult> results = runAndPrint(tests, request, jobs, writeFailed);
  if (tests.empty())
    printError("no tests found: a test is a source with NAME.out, NAME.exit or NAME.err beside "
               "it and its definition in its folder");
  if (request.cover && !writeFailed) {
    const std::string coverage = coverageOfTests(tests, results);
    writeFailed = !writeStandardOutput(request.tap ? tapComments(coverage) : coverage);
  }
  if (const std::string report = skippedReport(skipped, request.verbose);
      !report.empty() && !writeFailed)
    writeFailed = !writeStandardOutput(request.tap ? tapComments(report) : report);
  if (!writeFailed)
    writeFailed = !writeStandardOutput((request.tap ? "# " : "") + summary(results));
  bool allPass = std::all_of(results.begin(), results.end(),
                             [](const TestResult& result) { return result.passed; });
  if (request.update && !allPass)
    allPass = updateExpectedFiles(tests, results, request.tap);
  if (!request.junitFile.empty()) {
    std::string problem = replaceWhole(request.junitFile, junitReport(tests, results));
    if (!problem.empty()) {
      printError(problem);
      return 2;
    }
  }
  if (writeFailed)
    return 2;
  return allPass ? 0 : 1;
}
