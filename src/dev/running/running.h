// SPDX-License-Identifier: MIT
#pragma once
// Running what zarvo makes: compiles in child processes (cover, the marked
// compiles of run and test), NASM and DOSBox, and the test runner. It uses
// the analysis layer below it, never the commands or the server above.

#include "dev/analysis/analysis.h"
#include "dev/running/dos_box.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

// ---- marked_program.cpp ----

// The environment variable by which run asks its compile child which files
// the compile read.
constexpr const char* filesReadVariable = "ZARVO_DEV_FILES_READ";
// Where compileMarkedInto's child names the files it read, in its FOLDER.
std::string filesReadList(const std::string& folder);

// The name the program's assembly goes by: the source's file name with its
// extension replaced by ".asm" (hello.peb: hello.asm).
std::string assemblyName(std::string_view source);
// Compiles SOURCE with %line markers, as build does, in the source's folder
// (where zarvo run there reads the definition and the includes), into
// FOLDER/assemblyName(SOURCE). The markers that point back at the output name
// it by that name alone, never by the scratch folder's path. The child's
// streams go to FOLDER too, and it lists the files it read in
// filesReadList(FOLDER). The result's output is zarvo's report, if any.
ChildResult compileMarkedInto(const std::string& source, const std::string& folder);
// NASM's messages without its warnings about the lines of zarvo's output
// frame (the lines after a marker that names the output itself), which no
// program can change: the blank lines, the segment lines and the stack.
std::string withoutFrameWarnings(std::string_view messages, std::string_view assembly,
                                 std::string_view asmName);
// Assembles FOLDER/ASM_NAME into FOLDER/PROG.COM with NASM working in FOLDER,
// so that its messages name the file as ASM_NAME; the frame's warnings are
// left out.
AssembleResult assembleMarked(const std::string& folder, const std::string& asmName,
                              int timeoutSeconds = 300);

// A --timeout value: a whole number of seconds from 1 to 86400.
std::optional<int> readTimeoutSeconds(std::string_view text);

// ---- build_deps.cpp ----

// The file name as NASM's %line reads it back: as it stands when NASM takes
// it so, otherwise in backquotes with "`" and "\\" escaped and a tab as
// "\\t"; nullopt for a name with another control character, which NASM
// refuses in any form.
std::optional<std::string> nasmFileName(std::string_view name);
// The message for a name nasmFileName cannot write.
std::string nasmRefusal(std::string_view name);
// Where a name stands in a make rule: make reads some characters otherwise there.
enum class MakePlace : std::uint8_t { target, prerequisite };
// A file name as make reads it back in a rule: "$" doubled; a blank, "#",
// ":" and the wildcards "*", "?" and a "[" that a "]" follows after a
// backslash, and so "%" in a target and "|" in a prerequisite.
std::string makeEscaped(std::string_view name, MakePlace place);
// Why make cannot read the name back in a rule whatever the escape (a
// newline, a tab or another control character, ";", "=", a "~" that starts
// it, a blank that ends it, an archive member's "(...)" at its end, the
// empty name; in a target, a wildcard), as a clause ("it holds ';', ...");
// nullopt when it can.
std::optional<std::string> makeRefusal(std::string_view name, MakePlace place);
// Writes the source's output with %line markers; zarvo's exit code, or 2
// for a name NASM cannot read back.
int runBuild(const std::string& source, const std::string& output);
// What `zarvo-dev deps` was asked to do.
struct DepsRequest {
  std::string source;                   // SOURCE
  std::string output;                   // OUTPUT, the rule's target
  std::optional<std::string> ruleFile;  // -o FILE; none for standard output
};
// Prints (or writes) the make rule of the files the compile reads;
// zarvo's exit code, or 2 for a name make cannot read back.
int runDeps(const DepsRequest& request);

// ---- cover.cpp, counted_compile.cpp ----

// How many statements one rule took.
struct RuleCount {
  std::uint32_t line = 0;        // the rule's pattern line
  std::string pattern;           // the whole pattern line, marker included
  std::uint64_t statements = 0;  // statements it took, generated ones included
};

// The rules of one definition file, in file order, with their counts.
struct DefinitionCount {
  std::string name;              // as shown: the folder of the compile, then zarvo's name
  std::vector<RuleCount> rules;  // file order
  std::uint64_t device = 0;      // the file's device and inode, by which two names of
  std::uint64_t inode = 0;       // one file are one definition; 0 when not known
};

// What the rules of every definition took over any number of compiles, the
// definitions in the order they were first loaded.
struct CoverageCounts {
  std::vector<DefinitionCount> definitions;
};

// The end of one counted compile.
struct CountedCompile {
  int exitCode = 0;     // zarvo's exit code for the source
  std::string report;   // its compile error (FILE:LINE: error: TEXT) or run-time error, or empty
  bool counted = true;  // the counts came back; otherwise the report says why not
};

// Compiles SOURCE as zarvo run in FOLDER (the current folder when empty)
// would, in a child process with nothing written to disk, and adds what each
// rule took to the counts, up to the error if the compile fails. A compile
// still running after `bound` (one blocked on a FIFO, say) is killed.
CountedCompile countCoverage(const std::string& source, const std::string& folder,
                             CoverageCounts& counts,
                             std::chrono::milliseconds bound = std::chrono::hours(1));
// Adds the counts of `more`; a definition of the same name or the same file
// (device and inode) and the same rules is summed, shown by its first name.
void addCoverage(CoverageCounts& counts, const CoverageCounts& more);
// One line per rule in definition order, FILE:LINE: N 'PATTERN', an unused
// rule as FILE:LINE: note: rule 'PATTERN' took no statement of these
// sources [-Wunused-rule]; with `json`, one object per rule.
std::string coverageReport(const CoverageCounts& counts, bool json);
// What `zarvo-dev cover` was asked to do.
struct CoverRequest {
  std::vector<std::string> sources;  // in the order given
  bool json = false;                 // JSON Lines instead of text
};
// Counts what each rule takes over the sources; 0, 1 when one failed to
// compile, 2 when the output failed.
int runCover(const CoverRequest& request);

// ---- run_program.cpp ----

// What `zarvo-dev run` was asked to do.
struct RunRequest {
  std::string source;                 // the program, as given
  std::string keepFolder;             // --keep DIR; empty for none
  std::vector<std::string> programArguments;  // after "--"
  int timeoutSeconds = 10;            // --timeout: how long the program may run
  bool verbose = false;               // --verbose: DOSBox's log after a timeout too
};
// Compiles, assembles and runs the program; its exit code, or run's own.
int runRun(const RunRequest& request);

// ---- test_command.cpp ----

// What `zarvo-dev test` was asked to do.
struct TestRequest {
  std::size_t jobs = 0;         // -j: tests at once; 0 for one per processor
  bool update = false;          // --update: write the expected files from the results
  bool tap = false;             // --tap: TAP version 13 instead of PASS and FAIL lines
  bool cover = false;           // --cover: what each rule took over the tests, as cover prints it
  bool verbose = false;         // -v: name the sources skipped for want of an expected result
  std::string junitFile;        // --junit FILE; empty for none
  int timeoutSeconds = 10;      // --timeout: how long each program may run
  std::vector<std::string> paths;  // folders and sources, at least one, each there
};
// Runs the tests; 0 all pass, 1 a test failed, 2 they could not run.
int runTest(const TestRequest& request);

// ---- test_case.cpp ----

// One test: a source with its expected results beside it, NAME.out,
// NAME.exit or NAME.err, and perhaps NAME.in and NAME.args.
struct TestCase {
  std::string name;     // as shown: the source's path without its extension
  std::string source;   // the source's path
  std::string group;    // the source's folder as shown, "." for the current one
  std::string problem;  // why it cannot run at all; empty when it can
};

// A change --update makes to one file of expected results.
struct FileChange {
  std::string path;                   // NAME.out, NAME.exit or NAME.err
  std::optional<std::string> before;  // what it holds now; nullopt when there is none
  std::optional<std::string> after;   // what it is to hold; nullopt to remove it
  std::string shown;                  // the change as a unified diff of visible bytes
};

// What one test gave.
struct TestResult {
  bool passed = false;
  std::string reason;               // what differs, for the FAIL line
  std::string details;              // unified diffs of visible bytes, shown under it
  std::string messages;             // for standard error: zarvo's report, NASM's messages
  bool updatable = false;           // whether --update can make it pass
  bool compiled = false;            // its compile ended by itself, an error or not: cover counts it
  std::vector<FileChange> changes;  // what --update writes for that
  double seconds = 0;               // how long it took
};

// Compiles the test's source with markers, assembles and runs it in DOSBox
// as run does (in scratch folders of its own, so that tests at the same time
// never meet), and compares what it did with what its files expect.
TestResult runTestCase(const TestCase& test, int timeoutSeconds);
// The source's path without its extension: NAME, of NAME.out and the others.
std::string testStem(std::string_view source);

// ---- test_discovery.cpp ----

// The tests of the PATHs, in name order, each once: a folder's sources (not
// in hidden folders) with their definition and an expected result beside
// them, and each source named (a PATH that is not there fails as a source
// that cannot be read). `skipped` gets, sorted, each source of a folder that
// has its definition but no expected result and was not named.
void findTests(const std::vector<std::string>& paths, std::vector<TestCase>& tests,
               std::vector<std::string>& skipped);

// ---- test_report.cpp ----

// The unified diff (diff -u) of two texts shown as visible bytes, under the
// two labels; scratch files go into `folder`. Empty when they are equal.
std::string unifiedDiff(const std::string& folder, std::string_view before,
                        std::string_view after, const std::string& beforeLabel,
                        const std::string& afterLabel);
// "PASS NAME" or "FAIL NAME: REASON", a line end, then the details if asked.
std::string textResultLine(const TestCase& test, const TestResult& result, bool withDetails);
// The TAP version 13 lines of test number `number` (from 1).
std::string tapResultLines(std::size_t number, const TestCase& test, const TestResult& result);
// The text as XML character data or attribute value: markup escaped, bytes
// XML cannot hold written out as visible bytes.
std::string xmlText(std::string_view text);
// A JUnit XML report of the tests and their results, in the same order.
std::string junitReport(const std::vector<TestCase>& tests, const std::vector<TestResult>& results);
