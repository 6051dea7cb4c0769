// SPDX-License-Identifier: MIT
#pragma once
// zarvo-dev, the companion program for definition writers: its command line,
// its commands, and the JSON Lines they can print. It sits on top of the
// compiler's own code, so what it reports is what zarvo does.

#include "definitions/definitions.h"
#include "dev/dos_box.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

// ---- commands.cpp ----

// One command of zarvo-dev: `zarvo-dev NAME [options] ARGS`.
struct DevCommand {
  const char* name;     // as typed on the command line
  const char* summary;  // one line for the program's help screen
  const char* usage;    // the command's help screen, its lines ending in "\n"
  // Runs the command on the arguments after its name (its --help and
  // --version are answered before); returns the exit code.
  int (*run)(const std::vector<std::string>& arguments);
};

// Runs zarvo-dev on the program's arguments; returns its exit code.
int runDevProgram(int argumentCount, char** arguments);
// Prints "zarvo-dev: TEXT" and a pointer to the command's help on standard
// error; returns 2, the exit code of bad usage.
int usageError(std::string_view command, std::string_view text);
// Prints "zarvo-dev: TEXT" on standard error.
void printError(std::string_view text);
// Writes the text to standard output; false (after saying why) when it cannot.
bool writeStandardOutput(std::string_view text);

// ---- lint.cpp ----

// The kinds of definition mistakes lint reports, each turned off by -Wno-NAME.
enum class LintClass : std::uint8_t {
  unknownDirective,
  unknownControl,
  noClass,
  percentForm,
  captureNumber,
  sectionEnd,
  shadowedRule,
  markerOutput,
  conditionLeftSet,
  evalWithoutGroup,
  generatedUnmatched,
  emptyStatement,
  ruleEndedEarly,
};
constexpr std::size_t lintClassCount = 13;

// "unknown-directive" and so on, as in -Wunknown-directive.
std::string_view lintClassName(LintClass kind);

// One finding, at a line of a definition file.
struct LintFinding {
  std::uint32_t line = 0;  // from 1
  LintClass kind = LintClass::noClass;
  std::string text;  // what is wrong and what it does
  // shadowed-rule: the statement the rule never sees, and the earlier rule
  // that takes it. condition-left-set, eval-without-group and
  // generated-unmatched: the statement the finding is about, when it has one.
  std::string example;
  std::uint32_t earlierLine = 0;  // also rule-ended-early: the rule the line ends
  std::string earlierPattern;
  std::string generated;  // generated-unmatched: the statement the line generates
};

// The findings of a definition file, in line order, read once (so a pipe
// serves) and loaded with the compiler's own loader; nullopt, with errno
// set, when it cannot be opened.
std::optional<std::vector<LintFinding>> lintDefinition(std::string_view name);
// The same for the lines of a definition file as readLine reads them.
std::vector<LintFinding> lintDefinitionLines(std::string_view name,
                                             const std::vector<std::string>& lines);
// zarvo-dev lint [-Wno-CLASS]... [--json] DEFINITION...
int runLint(const std::vector<std::string>& arguments);

// ---- lint_body.cpp ----

// Adds the findings of one rule's pattern and body lines: the classes that
// need only the rule itself. `example` is a statement the rule takes first,
// if lint found one, quoted where a finding is about a run of the rule.
void lintRuleBody(const Rule& rule, const std::optional<std::string>& example,
                  std::vector<LintFinding>& findings);
// Whether the line is a body line of the class: "+" and "_" emit lines.
bool isEmitLine(std::string_view line);
// Whether the line is "/." with or without blanks and tabs around it.
bool looksLikeSectionEnd(std::string_view line);
// How many captures a match of the pattern line makes.
std::size_t patternCaptureCount(std::string_view pattern);

// ---- lint_shadowing.cpp ----

// Short statements the pattern line describes: a word in each capture, the
// literal text as written, and variants with blanks and longer captures.
std::vector<std::string> exampleStatements(std::string_view pattern);
// The first of them with capture N (from 1) left empty; none when that
// statement would end in a blank or could not stand on a source line.
std::optional<std::string> exampleWithEmptyCapture(std::string_view pattern, std::size_t capture);
// Whether the pattern line is one capture and nothing else.
bool isCatchAll(std::string_view pattern);

// Finds the first rule that takes a statement, trying only rules that can:
// those whose literal prefix the statement starts with (the rule index's
// tree) and those whose longest literal run it holds.
struct RuleFinder {
  const RuleSet* rules = nullptr;
  std::vector<bool> treeRule;  // per rule: found through the tree of prefixes
  std::vector<std::vector<std::uint32_t>> treeRules;  // per tree node: its rules found so
  std::unordered_map<std::string, std::vector<std::uint32_t>> byRun;  // rules by longest run
  std::vector<std::size_t> runLengths;  // the lengths of byRun's keys, ascending
  std::vector<std::uint32_t> withoutRun;  // rules with no literal text, tried always
};
RuleFinder makeRuleFinder(const RuleSet& rules);
// The index of the first rule before `before` that takes the statement, its
// captures left in the list; none when no such rule does.
std::optional<std::size_t> firstRuleTaking(const RuleFinder& finder, std::string_view statement,
                                           std::size_t before, CaptureList& captures);
// Adds a shadowed-rule finding for each rule whose every example an earlier
// rule takes. Rules whose index is in `skipped` are not reported (they still
// take statements as earlier ones). Returns, per rule, an example that
// reaches it, where one does.
std::vector<std::optional<std::string>> lintShadowedRules(const RuleSet& rules,
                                                          const RuleFinder& finder,
                                                          const std::vector<bool>& skipped,
                                                          std::vector<LintFinding>& findings);

// ---- lint_generated.cpp ----

// generated-unmatched: statements that "!E" lines generate from the examples
// that reach their rules, taken by no rule or only by the last catch-all.
void lintGeneratedStatements(const RuleSet& rules, const RuleFinder& finder,
                             const std::vector<std::optional<std::string>>& reaching,
                             const std::vector<bool>& skipped, std::vector<LintFinding>& findings);
// empty-statement: the rule that takes the empty statement writes code, or no
// rule takes it (reported at `rulesStart`, the line of the "/." before the rules).
void lintEmptyStatement(const RuleSet& rules, const RuleFinder& finder, std::uint32_t rulesStart,
                        std::vector<LintFinding>& findings);

// ---- trace.cpp ----

// Starts a run as zarvo does, but with streams whose lines are thrown away:
// nothing is left on disk.
void beginDiscardedRun();
// zarvo-dev trace [--json] SOURCE
int runTrace(const std::vector<std::string>& arguments);

// ---- match_explanation.cpp ----

// What a rule's pattern needed where its match of a statement stopped.
enum class MatchNeed : std::uint8_t {
  nothing,       // the rule takes the statement
  text,          // the literal text `needed`
  blank,         // a blank
  delimiter,     // `needed`, the character that ends capture `capture`
  statementEnd,  // the end of the statement: the pattern is done
  captureStart,  // capture `capture`, which cannot begin after more than one blank
};

// Why a rule does or does not take a statement, as the matcher decides it.
struct MatchExplanation {
  bool takes = false;          // the rule's pattern matches the statement
  std::size_t stoppedAt = 0;   // where in the statement the match stopped, from 0
  MatchNeed need = MatchNeed::nothing;  // what the pattern needed there
  std::string needed;          // the literal text or the delimiter; empty otherwise
  std::uint16_t capture = 0;   // the capture the need is about, from 1; 0 for none
  std::string found;           // the statement's character there; empty at its end
  std::string reason;          // all of it as one line: "needed 'let', found 'x'"
};

// Asks the matcher where the rule's pattern stops on the statement and says
// what it needed there.
MatchExplanation explainMatch(std::string_view statement, const Rule& rule);
// "text", "blank", "delimiter", "end", "capture"; "nothing" when it takes it.
std::string_view matchNeedName(MatchNeed need);
// The positions of the explanations whose match got furthest without taking
// the statement, at most `count`, the earlier first among equals.
std::vector<std::size_t> closestOf(const std::vector<MatchExplanation>& explanations,
                                   std::size_t count);
// The text with tabs, carriage returns, line feeds, backslashes and bytes
// outside printable ASCII written as escapes (\t, \x1A), so each shows.
std::string visibleText(std::string_view text);
// The visible text in single quotes.
std::string quotedVisibly(std::string_view text);
// A caret under the character at `position` of the visible text.
std::string caretLine(std::string_view text, std::size_t position);

// ---- why.cpp ----

extern const char whyUsage[];
// zarvo-dev why SOURCE:LINE [--rule DEFINITION:LINE] [--json]
int runWhy(const std::vector<std::string>& arguments);

// ---- cover.cpp ----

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
// rule took to the counts, up to the error if the compile fails.
CountedCompile countCoverage(const std::string& source, const std::string& folder,
                             CoverageCounts& counts);
// Adds the counts of `more`; definitions of the same name and rules are summed.
void addCoverage(CoverageCounts& counts, const CoverageCounts& more);
// One line per rule in definition order, FILE:LINE: N 'PATTERN', an unused
// rule as FILE:LINE: note: rule 'PATTERN' took no statement of these
// sources [-Wunused-rule]; with `json`, one object per rule.
std::string coverageReport(const CoverageCounts& counts, bool json);
extern const char coverUsage[];
// zarvo-dev cover [--json] SOURCE...
int runCover(const std::vector<std::string>& arguments);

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
// ":" and the wildcards "*", "?" and "[" after a backslash, and so "%" in a
// target and "|" in a prerequisite.
std::string makeEscaped(std::string_view name, MakePlace place);
// Why make cannot read the name back in a rule whatever the escape (a
// newline, a tab or another control character, ";", "=", a "~" that starts
// it, a blank that ends it, an archive member's "(...)" at its end, the
// empty name), as a clause ("it holds ';', ..."); nullopt when it can.
std::optional<std::string> makeRefusal(std::string_view name);
// The environment variable by which run asks its compile child which files
// the compile read.
constexpr const char* filesReadVariable = "ZARVO_DEV_FILES_READ";
// Where compileMarkedInto's child names the files it read, in its FOLDER.
std::string filesReadList(const std::string& folder);
// zarvo-dev build SOURCE OUTPUT
int runBuild(const std::vector<std::string>& arguments);
// zarvo-dev deps [-o FILE] SOURCE OUTPUT
int runDeps(const std::vector<std::string>& arguments);

// ---- run_program.cpp ----

// zarvo-dev run [--keep DIR] SOURCE [-- ARGS]
int runRun(const std::vector<std::string>& arguments);

// ---- test_command.cpp ----

// zarvo-dev test [-j N] [--update] [--tap | --junit FILE] [--cover] [--timeout SECONDS]
// [PATH...]
int runTest(const std::vector<std::string>& arguments);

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

// ---- marked_program.cpp ----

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
constexpr std::string_view timeoutUsage =
    "--timeout needs a whole number of seconds from 1 to 86400";

// ---- visible_bytes.cpp ----

// The text with every byte that does not show as itself written out: a tab
// as \t, CR as \r, LF as \n (unless kept), a backslash as \\, and other
// control bytes and bytes above 0x7E as \xHH.
std::string visibleBytes(std::string_view text, bool keepLineFeeds = false);

// ---- json.cpp ----

// The text as a JSON string, quotes included. Bytes above 127 are taken as
// the Latin-1 characters of the same code (written in UTF-8); quotes,
// backslashes and control characters are escaped.
std::string jsonString(std::string_view text);

// One JSON object, built key by key in the order of the calls.
struct JsonObject {
  std::string text = "{";  // the object so far, without its closing brace
};
void addJsonString(JsonObject& object, std::string_view key, std::string_view value);
void addJsonNumber(JsonObject& object, std::string_view key, std::int64_t value);
// Adds a value already written as JSON (an array, an object).
void addJsonValue(JsonObject& object, std::string_view key, std::string_view json);
// The finished object, without a line end.
std::string finishJson(const JsonObject& object);
// A JSON array of values already written as JSON.
std::string jsonArray(const std::vector<std::string>& values);
