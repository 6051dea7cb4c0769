// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/commands/option_reader.h"
#include "dev/running/marked_program.h"
#include "dev/running/test_command.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

// Reads the command line of "test" into a TestRequest and passes it to runTest, whose result is
// the exit code. The reader calls takeOption for each option, which checks and stores its value at
// once. What depends on several arguments together, such as options that exclude each other or the
// default folder, waits until the reading is over. The paths are checked last, so a mistyped one
// is reported before any test starts.
extern const char testUsage[] =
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

namespace {

// An alias reaches takeOption under the name in the table, so -v arrives as "--verbose" and needs
// no branch of its own.
constexpr OptionSpec testOptions[] = {
    {.name = "--update"},
    {.name = "--tap"},
    {.name = "--cover"},
    {.name = "--verbose", .alias = "-v"},
    {.name = "--junit", .value = OptionValue::next, .missing = "--junit needs a FILE"},
    {.name = "--timeout", .value = OptionValue::next, .missing = "--timeout needs SECONDS"},
    {.name = "-j", .value = OptionValue::nextOrJoined, .missing = "-j needs a number N"},
};

// Accepts a plain decimal number from 1 to 1024 and gives nothing for the rest, leaving the
// message to takeOption.
std::optional<std::size_t> readJobs(std::string_view text) {
  std::size_t jobs = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  // from_chars stops at the first character that is no digit and still reports success, so the end
  // is compared too: "4x" reads 4 but stops early and is refused. "-1" fails because the type is
  // unsigned, a number too big for it fails as out of range, and "0" falls to the lower limit.
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() || jobs < 1 ||
      jobs > 1024)
    return std::nullopt;
  return jobs;
}

// Returns the usage error for a refused value, else nullopt. The flags come with an empty value,
// which is left unread.
std::optional<std::string> takeOption(TestRequest& request, std::string_view name,
                                      const std::string& value) {
  if (name == "--update") {
    request.update = true;
  } else if (name == "--tap") {
    request.tap = true;
  } else if (name == "--cover") {
    request.cover = true;
  } else if (name == "--verbose") {
    request.verbose = true;
  } else if (name == "--junit") {
    request.junitFile = value;
  } else if (name == "--timeout") {
    const std::optional<int> seconds = readTimeoutSeconds(value);
    if (!seconds)
      return timeoutUsage;
    request.timeoutSeconds = *seconds;
  } else {
    // The last branch is -j, in either spelling: "-j 4" and "-j4" both arrive with the value "4".
    // An option added to the table without a branch above would end up here and be read as a
    // number.
    const std::optional<std::size_t> jobs = readJobs(value);
    if (!jobs)
      return "-j needs a number of tests at once from 1 to 1024";
    request.jobs = *jobs;
  }
  return std::nullopt;
}

// The usage error for a PATH that is not there.
std::optional<std::string> missingPath(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code error;
    // The overload with an error code reports a failure instead of throwing, so a bad path becomes
    // a usage error.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Either sign is enough: an error, or a status that says the file does not exist. A folder
    // that may not be searched is thus refused too, with the system's reason, and ENOENT supplies
    // the text when no error was set.
    if (error || !std::filesystem::exists(status))
      return "cannot find '" + path + "': " +
             (error ? error.message() : std::string(std::strerror(ENOENT)));
  }
  return std::nullopt;
}

}  // namespace

int testCommand(const std::vector<std::string>& arguments) {
  TestRequest request;
  const std::optional<ReadArguments> read = readArguments(
      {.command = "test", .options = testOptions}, arguments,
      [&](std::string_view name, const std::string& value) {
        return takeOption(request, name, value);
      });
  if (!read)
    return 2;
  // Can be checked only now, since the two options may come in either order and takeOption sees
  // one at a time.
  if (request.tap && !request.junitFile.empty())
    return usageError("test", "--tap and --junit do not go together");
  request.paths = read->operands;
  // The default is put in before the check below, so the current folder goes through the same test
  // as a named path.
  if (request.paths.empty())
    request.paths.push_back(".");
  // Stops at the first missing path; refuseUsage prints it and returns false, while without an
  // error it returns true and the tests run.
  if (!refuseUsage("test", missingPath(request.paths)))
    return 2;
  return runTest(request);
}
