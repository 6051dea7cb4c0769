#pragma once
// zarvo-dev, the companion program for definition writers: its command line,
// its commands, and the JSON Lines they can print. It sits on top of the
// compiler's own code, so what it reports is what zarvo does.

#include "definitions/definitions.h"

#include <cstdint>
#include <string>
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
};
constexpr std::size_t lintClassCount = 8;

// "unknown-directive" and so on, as in -Wunknown-directive.
std::string_view lintClassName(LintClass kind);

// One finding, at a line of a definition file.
struct LintFinding {
  std::uint32_t line = 0;  // from 1
  LintClass kind = LintClass::noClass;
  std::string text;  // what is wrong and what it does
  // shadowed-rule only: the statement the rule never sees, and the earlier
  // rule that takes it.
  std::string example;
  std::uint32_t earlierLine = 0;
  std::string earlierPattern;
};

// The findings of a definition file that can be opened, in line order, read
// with the compiler's own loader.
std::vector<LintFinding> lintDefinition(std::string_view name);
// zarvo-dev lint [-Wno-CLASS]... [--json] DEFINITION...
int runLint(const std::vector<std::string>& arguments);

// ---- lint_body.cpp ----

// Adds the findings of one rule's pattern and body lines (all classes but
// section-end and shadowed-rule).
void lintRuleBody(const Rule& rule, std::vector<LintFinding>& findings);
// Whether the line is "/." with or without blanks and tabs around it.
bool looksLikeSectionEnd(std::string_view line);
// How many captures a match of the pattern line makes.
std::size_t patternCaptureCount(std::string_view pattern);

// ---- lint_shadowing.cpp ----

// Short statements the pattern line describes: a word in each capture, the
// literal text as written, and variants with blanks and longer captures.
std::vector<std::string> exampleStatements(std::string_view pattern);
// Adds a shadowed-rule finding for each rule an earlier rule takes an example
// statement of. Rules whose index is in `skipped` are not looked at as later
// rules (they still take statements as earlier ones).
void lintShadowedRules(const RuleSet& rules, const std::vector<bool>& skipped,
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
  int exitCode = 0;    // zarvo's exit code for the source
  std::string report;  // its compile error (FILE:LINE: error: TEXT) or run-time error, or empty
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

// A file name as make reads it in a rule: "$" doubled, blanks, tabs and "#"
// after a backslash.
std::string makeEscaped(std::string_view name);
// zarvo-dev build SOURCE OUTPUT
int runBuild(const std::vector<std::string>& arguments);
// zarvo-dev deps [-o FILE] SOURCE OUTPUT
int runDeps(const std::vector<std::string>& arguments);

// ---- run_program.cpp ----

// zarvo-dev run [--keep DIR] SOURCE [-- ARGS]
int runRun(const std::vector<std::string>& arguments);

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
