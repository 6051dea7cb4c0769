// SPDX-License-Identifier: MIT
#pragma once
// The analysis under zarvo-dev's commands and its language server alike:
// lint, trace, why and the explanations of matches, and the text and JSON
// they print. It sits on the compiler's own code, so what it reports is what
// zarvo does, and it starts no process of its own.

#include "definitions/tool_interface.h"
#include "dev/analysis/compile_watch.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

// ---- command_output.cpp ----

// Prints "zarvo-dev: TEXT" on standard error.
void printError(std::string_view text);
// Writes the text to standard output; false (after saying why) when it cannot.
bool writeStandardOutput(std::string_view text);
// How standard output has done: a command whose output did not all arrive
// has failed, whatever else it did.
struct StandardOutputState {
  bool closedAtStart = false;  // descriptor 1 was closed when the program started
  bool failed = false;         // a write failed (and was reported once)
};
extern StandardOutputState standardOutputState;
// Whether some output failed to arrive: by writeStandardOutput, by zarvo's
// own text file, or to a descriptor 1 that was closed at start.
bool standardOutputFailed();
// A standard descriptor closed at start-up is opened on the null device, so
// that no file the program opens takes its number and is written as its
// standard output. Standard output that was closed still takes no output.
void openClosedStandardDescriptors();

// ---- lint.cpp, lint_report.cpp ----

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
  longLine,
  helperCollision,
  generatedCut,
};
constexpr std::size_t lintClassCount = 16;
constexpr std::array<bool, lintClassCount> everyLintClass() {
  std::array<bool, lintClassCount> every{};
  every.fill(true);
  return every;
}

// "unknown-directive" and so on, as in -Wunknown-directive.
std::string_view lintClassName(LintClass kind);
// The class of that name; nullopt for none.
std::optional<LintClass> lintClassNamed(std::string_view name);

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
  // generated-unmatched and helper-collision: the statement the line
  // generates; generated-cut: a statement it can generate that the rule at
  // earlierLine takes, whose end a cut would lose.
  std::string generated;
};

// The findings of a definition file, in line order, read once (so a pipe
// serves) and loaded with the compiler's own loader; nullopt, with errno
// set, when it cannot be opened.
std::optional<std::vector<LintFinding>> lintDefinition(std::string_view name);
// The same for the lines of a definition file as readLine reads them, cut to
// 255 characters; `lengths`, when given, holds each line's length before
// that cut (long-line).
std::vector<LintFinding> lintDefinitionLines(std::string_view name,
                                             const std::vector<std::string>& lines,
                                             const std::vector<std::size_t>& lengths = {});
// What `zarvo-dev lint` was asked to do.
struct LintRequest {
  std::vector<std::string> files;  // the definitions, in the order given
  bool json = false;               // JSON Lines instead of text
  std::array<bool, lintClassCount> enabled = everyLintClass();  // by class: reported
};
// Prints the findings of each definition; 0 none, 1 findings, 2 a file or
// output failed.
int runLint(const LintRequest& request);

// ---- lint_lines.cpp ----

// The lines of a file as readLine reads them (CR LF, LF or CR ends a line,
// one that begins with Ctrl-Z ends the file), each cut to maxLineLength, and
// the length of each before that cut.
struct DefinitionFileLines {
  std::vector<std::string> lines;
  std::vector<std::size_t> lengths;
};
DefinitionFileLines readDefinitionFileLines(TextFile& file);

// ---- lint_body.cpp ----

// Adds the findings of one rule's pattern and body lines: the classes that
// need only the rule itself. `example` is a statement the rule takes first,
// if lint found one, quoted where a finding is about a run of the rule.
// The finder tells whether the text of an "!e" line without a group reads as
// a statement that some rule takes, which "!E" would run.
struct RuleFinder;
void lintRuleBody(const RuleFinder& finder, const Rule& rule,
                  const std::optional<std::string>& example, std::vector<LintFinding>& findings);
// Whether the line is a body line of the class: "+" and "_" emit lines.
bool isEmitLine(std::string_view line);
// Whether the line is "/." with or without blanks and tabs around it.
bool looksLikeSectionEnd(std::string_view line);
// How many captures a match of the pattern line makes.
std::size_t patternCaptureCount(std::string_view pattern);

// ---- lint_evaluation.cpp ----

// Adds the finding of an "!e" or "!E" body line at line `number` of the
// rule that computes nothing: !e TEXT compiles only what stands in
// parentheses (the examples' captures hold words, never parentheses);
// "!E" with no text runs the empty statement.
void lintEvaluationLine(const RuleFinder& finder, const Rule& rule, std::string_view bodyLine,
                        std::uint32_t number, const std::optional<std::string>& example,
                        std::vector<LintFinding>& findings);

// ---- lint_shadowing.cpp ----

// Short statements the pattern line describes: a word in each capture, the
// literal text as written, and variants with blanks and longer captures.
// With `generated`, statements that only an "!E" line can make (holding a
// ";", at most the length of a generated statement) count too.
std::vector<std::string> exampleStatements(std::string_view pattern, bool generated = false);
// Whether no source statement can reach the rule: its literal text holds a
// ";", at which every source line is cut into statements.
bool isGeneratedOnly(std::string_view pattern);
// The first of them with capture N (from 1) left empty; none when that
// statement would end in a blank or could not stand on a source line.
std::optional<std::string> exampleWithEmptyCapture(std::string_view pattern, std::size_t capture);
// The statements an "!E" line's text (after the "!E") generates, read as a
// pattern line: "!" and the text, each %N, %Nd and %0 a capture (captures
// next to each other one capture); none for an expression.
std::optional<std::string> generatedShape(std::string_view text);
// The compact example with capture N (from 1) a run of one letter, so that
// the statement is `length` characters long; none when it cannot be.
std::optional<std::string> exampleWithLongCapture(std::string_view pattern, std::size_t capture,
                                                  std::size_t length);
// Whether the pattern line ends with a capture, not with literal text.
bool endsWithCapture(std::string_view pattern);
// How many characters of literal text the pattern line has after its marker.
std::size_t patternLiteralLength(std::string_view pattern);
// Whether the pattern line is one capture and nothing else.
bool isCatchAll(std::string_view pattern);

// ---- lint_shadowing.cpp ----

// Adds a shadowed-rule finding for each rule whose every example an earlier
// rule takes. Rules whose index is in `skipped` are not reported (they still
// take statements as earlier ones). Returns, per rule, an example that
// reaches it, where one does.
std::vector<std::optional<std::string>> lintShadowedRules(const DefinitionView& rules,
                                                          const RuleFinder& finder,
                                                          const std::vector<bool>& skipped,
                                                          std::vector<LintFinding>& findings);

// ---- lint_reach.cpp ----

// The engine run on lint's own compiler state, for statements compiled as
// the first of a program (nothing declared before them): the caller's
// state, exit hook and run-time error observer are put back at its end. The
// engine follows other rules this body hands on to only so far, and never
// an include, which would read a file.
class EngineRun {
public:
  explicit EngineRun(const DefinitionView& rules);
  ~EngineRun();
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  enum class Outcome : std::uint8_t {
    reaches,  // the lines ran
    stops,    // one of them stopped the compile with `error`
    unknown,  // lint cannot tell: an include, or more work than it follows
  };
  enum class Lines : std::uint8_t {
    all,              // every line
    passOverIncludes, // the rule's own include lines do nothing
    ownOnly,          // its includes, "!e" and "!E" lines do nothing
  };
  // Runs the rule's body lines before `upTo` with the captures, which the
  // "&g" lines add to.
  Outcome runLines(const Rule& rule, CaptureList& captures, std::size_t upTo, Lines lines);
  // The line substituted as the engine makes it; none when that stops the
  // compile (the size form of a capture without a type).
  std::optional<std::string> substitution(std::string_view line, const CaptureList& captures);
  int error = 0;

private:
  CompilerState saved_;
  std::optional<HookScope> hooks_;
};

// What the body interpreter does with the body lines of a rule above one of
// them, for one statement the rule takes, as the first statement of a program.
struct BodyReach {
  enum class Outcome : std::uint8_t { reaches, stops, unknown } outcome = Outcome::unknown;
  int error = 0;          // stops: the compile error
  CaptureList captures;   // reaches: the captures at the line
  std::string generated;  // reaches: the line substituted, as the engine makes it
  bool substitutionStops = false;  // reaches: substituting the line itself stops (error 7)
};
BodyReach reachBodyLine(const DefinitionView& rules, const Rule& rule, std::string_view statement,
                        std::size_t line);
// Whether a line above `line` in the body can stop the compile or change the
// captures, so that reachBodyLine has anything to find.
bool linesAboveAct(const Rule& rule, std::size_t line);

// ---- lint_generated.cpp ----

// An "!E" line: its rule's index, its index in the body, and where its text starts.
struct HandOnLine {
  std::size_t rule = 0;
  std::size_t line = 0;
  std::size_t first = 0;
};
// The "!E" lines of the rules that an example reaches and lint does not
// skip, in file order.
std::vector<HandOnLine> reachedHandOnLines(const DefinitionView& rules,
                                           const std::vector<std::optional<std::string>>& reaching,
                                           const std::vector<bool>& skipped);
// generated-unmatched: statements that "!E" lines generate from the examples
// that reach their rules, taken by no rule or only by the last catch-all.
void lintGeneratedStatements(const DefinitionView& rules, const RuleFinder& finder,
                             const std::vector<std::optional<std::string>>& reaching,
                             const std::vector<bool>& skipped, std::vector<LintFinding>& findings);
// The length zarvo keeps of the statement an "!E" line generates: the line
// after its "!" is cut to 254 characters, and the statement starts after the
// "E" and the blanks that follow it (252 for "!E X").
std::size_t generatedStatementLimit(std::string_view line);
// The statement an "!E" line's substituted text (after its "!") runs; none
// for an expression, whose groups are statements of their own.
std::optional<std::string> evaluatedStatement(const std::string& text);
// The substitution of a directive line, as the body interpreter makes it
// (cut as it cuts, unless `cut` is false); none for a size form of a
// capture without a type, which stops the compile.
std::optional<std::string> substituted(std::string_view line, const CaptureList& captures,
                                       bool cut = true);
// The capture numbers 1 to 9 that a line refers to with %N.
std::vector<std::size_t> referencedCaptures(std::string_view line, std::size_t patternCaptures);

// ---- lint_cuts.cpp ----

// generated-cut: "!E" lines whose statement can be longer than zarvo keeps
// of it, while a rule that ends in a capture still takes the cut statement.
void lintGeneratedCuts(const DefinitionView& rules, const RuleFinder& finder,
                       const std::vector<std::optional<std::string>>& reaching,
                       const std::vector<bool>& skipped, std::vector<LintFinding>& findings);

// ---- lint_generated.cpp ----

// empty-statement: the rule that takes the empty statement writes code, or no
// rule takes it (reported at `rulesStart`, the line of the "/." before the rules).
void lintEmptyStatement(const DefinitionView& rules, const RuleFinder& finder, std::uint32_t rulesStart,
                        std::vector<LintFinding>& findings);

// ---- trace.cpp ----

// The environment variable by which a command asks its trace child to write
// the notes of a generated statement no rule takes, after an error 5, into the file it names.
constexpr const char* notesFileVariable = "ZARVO_DEV_NOTES_FILE";

// Starts a run as zarvo does, but with streams whose lines are thrown away:
// nothing is left on disk.
void beginDiscardedRun();
// What `zarvo-dev trace` was asked to do.
struct TraceRequest {
  std::string source;  // as given
  bool json = false;   // JSON Lines instead of text
};
// Compiles the source, tracing it; zarvo's exit code.
int runTrace(const TraceRequest& request);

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

// A place named on the command line: FILE:LINE.
struct FileLine {
  std::string file;        // as given
  std::uint64_t line = 0;  // from 1
};
// What `zarvo-dev why` was asked to do.
struct WhyRequest {
  FileLine asked;                   // SOURCE:LINE
  bool json = false;                // JSON Lines instead of text
  bool allRules = false;            // every rule tried, not only the closest
  std::optional<FileLine> onlyRule;  // only the rule at DEFINITION:LINE
};
// Compiles the source up to the end of the line, explaining its statements;
// 0, zarvo's exit code, or 2 when the source has no such line.
int runWhy(const WhyRequest& request);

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
