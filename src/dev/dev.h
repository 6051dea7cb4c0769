#pragma once
// zarvo-dev, the companion program for definition writers: its command line,
// its commands, and the JSON Lines they can print. It sits on top of the
// compiler's own code, so what it reports is what zarvo does.

#include "definitions/definitions.h"

#include <cstdint>
#include <optional>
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
