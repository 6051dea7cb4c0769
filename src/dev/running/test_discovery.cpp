// SPDX-License-Identifier: MIT
#include "dev/running/test_discovery.h"

#include "dev/analysis/command_output.h"
#include "dev/running/test_case.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The definition zarvo reads for a source: its extension without the dot,
// then ".def", in the source's folder.
std::string definitionBeside(const fs::path& source) {
  const std::string name = source.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos)
    return "";
  return (source.parent_path() / (name.substr(dot + 1) + ".def")).string();
}

bool isFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool hasExpectedResult(const std::string& stem) {
  return isFile(stem + ".out") || isFile(stem + ".exit") || isFile(stem + ".err");
}

// A path as the user wrote it: "./x" is "x".
std::string shownPath(std::string path) {
  while (path.starts_with("./") && path.size() > 2)
    path.erase(0, 2);
  return path;
}

TestCase makeTestCase(const std::string& source) {
  TestCase test;
  test.source = shownPath(source);
  test.name = testStem(test.source);
  const fs::path folder = fs::path(test.source).parent_path();
  test.group = folder.empty() ? "." : folder.string();
  return test;
}

// The sources in the folder and the folders below it (not hidden ones, and
// not through links) that have their definition and an expected result
// beside them; those without an expected result go to `skipped`.
void findTestsIn(const std::string& folder, std::vector<TestCase>& tests,
                 std::vector<std::string>& skipped) {
  std::error_code error;
  const auto options = fs::directory_options::skip_permission_denied;
  for (auto entry = fs::recursive_directory_iterator(folder, options, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    std::error_code kind;
    const bool folderHere = entry->is_directory(kind) && !entry->is_symlink(kind);
    if (name.starts_with('.')) {
      if (folderHere)
        entry.disable_recursion_pending();
      continue;
    }
    const fs::path& path = entry->path();
    // The walk would pass over it without a word, and with it any test.
    if (folderHere && ::access(path.c_str(), R_OK | X_OK) != 0) {
      printError("cannot read the folder '" + shownPath(path.string()) + "': " +
                 std::strerror(errno) + "; the tests in it are left out");
      entry.disable_recursion_pending();
      continue;
    }
    const std::string definition = definitionBeside(path);
    if (!entry->is_regular_file(kind) || definition.empty() || definition == path.string() ||
        !isFile(definition))
      continue;
    if (hasExpectedResult(testStem(path.string())))
      tests.push_back(makeTestCase(path.string()));
    else
      skipped.push_back(shownPath(path.string()));
  }
}

// Two sources with one NAME cannot tell whose NAME.out it is.
void markSharedNames(std::vector<TestCase>& tests) {
  std::map<std::string, std::vector<std::size_t>> byName;
  for (std::size_t i = 0; i < tests.size(); ++i)
    byName[tests[i].name].push_back(i);
  for (const auto& [name, indexes] : byName) {
    if (indexes.size() < 2)
      continue;
    std::string sources;
    for (std::size_t index : indexes)
      sources += (sources.empty() ? "" : ", ") + tests[index].source;
    for (std::size_t index : indexes)
      tests[index].problem = "the expected files of " + name +
                             " stand beside more than one source (" + sources + ")";
  }
}

// The same file under any spelling or link is one source.
std::string sourceKey(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

void findTests(const std::vector<std::string>& paths, std::vector<TestCase>& tests,
               std::vector<std::string>& skipped) {
  for (const std::string& path : paths) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A source named on the command line is a test even without expected
    // files: it fails, and --update writes them.
    if (fs::is_directory(status))
      findTestsIn(path, tests, skipped);
    else
      tests.push_back(makeTestCase(path));
  }
  std::set<std::string> seen;
  std::vector<TestCase> unique;
  for (TestCase& test : tests)
    if (seen.insert(sourceKey(test.source)).second)
      unique.push_back(std::move(test));
  // A source named is a test, whatever its folder's walk found.
  std::vector<std::string> unnamed;
  for (std::string& source : skipped)
    if (seen.insert(sourceKey(source)).second)
      unnamed.push_back(std::move(source));
  std::sort(unnamed.begin(), unnamed.end());
  skipped = std::move(unnamed);
  std::stable_sort(unique.begin(), unique.end(),
                   [](const TestCase& one, const TestCase& other) { return one.name < other.name; });
  markSharedNames(unique);
  tests = std::move(unique);
}
